#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

namespace mimora {

// The user's stored settings (user defaults). Values come back as they were stored or,
// for stores that keep only text, as text; the typed readers below convert both alike.
// Safe to use from any thread: background work stores a flag while the main thread saves
// its cache.
class Settings {
public:
    virtual ~Settings() = default;

    // An invalid QVariant when nothing is stored under the key.
    virtual QVariant object(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Stores several values at once: one write of the store for all of them, and none
    // when every value is already stored as given.
    virtual void setValues(const QList<std::pair<QString, QVariant>>& values) {
        for (const auto& [key, value] : values)
            setValue(key, value);
    }

    bool contains(const QString& key) const { return object(key).isValid(); }
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    // A stored number (or text that is exactly a finite number); anything else is none.
    std::optional<double> numberValue(const QString& key) const;
};

} // namespace mimora
