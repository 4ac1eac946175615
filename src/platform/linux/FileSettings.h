#pragma once

#include "platform/Settings.h"

#include <QSettings>
#include <mutex>

namespace mimora {

// Settings kept in one INI file. A file that cannot be read leaves every key absent; it
// is rewritten only when a value is next stored.
class FileSettings final : public Settings {
public:
    explicit FileSettings(const QString& path);

    QVariant object(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void setValues(const QList<std::pair<QString, QVariant>>& values) override;

private:
    // QSettings is reentrant, not thread-safe: one object shared by threads needs a lock.
    mutable std::mutex lock_;
    mutable QSettings store_;
};

} // namespace mimora
