#include "FileSettings.h"

namespace mimora {

FileSettings::FileSettings(const QString& path) : store_(path, QSettings::IniFormat) {}

QVariant FileSettings::object(const QString& key) const {
    if (store_.status() != QSettings::NoError)
        return {};
    return store_.value(key);
}

void FileSettings::setValue(const QString& key, const QVariant& value) {
    store_.setValue(key, value);
    store_.sync();
}

void FileSettings::remove(const QString& key) {
    store_.remove(key);
    store_.sync();
}

} // namespace mimora
