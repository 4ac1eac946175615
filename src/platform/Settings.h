#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace mimora {

// The user's stored settings (user defaults). Values come back as they were stored or,
// for stores that keep only text, as text; the typed readers below convert both alike.
class Settings {
public:
    virtual ~Settings() = default;

    // An invalid QVariant when nothing is stored under the key.
    virtual QVariant object(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    bool contains(const QString& key) const { return object(key).isValid(); }
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    // A stored number (or text that is exactly a finite number); anything else is none.
    std::optional<double> numberValue(const QString& key) const;
};

} // namespace mimora
