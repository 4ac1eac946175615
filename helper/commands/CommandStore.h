#pragma once

#include "common/Paths.h"
#include "platform/Profile.h"
#include "store/Store.h"

namespace mimora::helper {

// The store for one command; the data folder is private to its owner from the first
// command on. Throws SqliteError.
inline Store openCommandStore(const Profile& profile) {
    QString error;
    if (!ensurePrivateFolder(profile.dataFolder, &error))
        throw SqliteError(error.toStdString());
    return Store(databasePathOf(profile));
}

} // namespace mimora::helper
