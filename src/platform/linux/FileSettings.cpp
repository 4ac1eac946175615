/*
 * Keeps the settings in one INI file through a single QSettings object, with every access holding
 * the same mutex. A single write goes through the batched path, and the file is synced only when
 * some value actually changed.
 */
#include "FileSettings.h"

namespace mimora {

FileSettings::FileSettings(const QString& path) : store_(path, QSettings::IniFormat) {}

QVariant FileSettings::object(const QString& key) const {
    std::lock_guard guard(lock_);
    // When the file could not be read, every key answers as absent.
    if (store_.status() != QSettings::NoError)
        return {};
    return store_.value(key);
}

void FileSettings::setValue(const QString& key, const QVariant& value) {
    // Going through setValues gives a single write the same lock and the same skip when the value
    // is unchanged.
    setValues({{key, value}});
}

void FileSettings::setValues(const QList<std::pair<QString, QVariant>>& values) {
    std::lock_guard guard(lock_);
    bool changed = false;
    for (const auto& [key, value] : values) {
        // Every sync rewrites the whole file; a value stored as it already is costs none.
        if (store_.contains(key) && store_.value(key) == value)
            continue;
        store_.setValue(key, value);
        changed = true;
    }
    // One sync covers the whole batch.
    if (changed)
        store_.sync();
}

void FileSettings::remove(const QString& key) {
    std::lock_guard guard(lock_);
    // Removing a key that is not there does no write.
    if (!store_.contains(key))
        return;
    store_.remove(key);
    store_.sync();
}

} // namespace mimora
