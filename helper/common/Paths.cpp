#include "common/Paths.h"

#include "platform/Profile.h"
#include "store/Backups.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace mimora::helper {

QString databasePathOf(const Profile& profile) {
    return profile.dataFolder + QStringLiteral("/memory.db");
}

QString backupsFolderOf(const Profile& profile) {
    return backupsFolderOf(profile.dataFolder);
}

QString daemonLockPathOf(const Profile& profile) {
    return profile.dataFolder + QStringLiteral("/helper.lock");
}

QString captureRewoundPathOf(const Profile& profile) {
    return profile.dataFolder + QStringLiteral("/capture-rewound");
}

QString capturePausedPathOf(const Profile& profile) {
    return profile.dataFolder + QStringLiteral("/capture-paused");
}

QString agentSetupRecordPathOf(const Profile& profile) {
    return profile.dataFolder + QStringLiteral("/agent-setup.json");
}

QString installedDataFolder(const QString& executablePath) {
    const QStringList parts = executablePath.split(QLatin1Char('/'));
    if (parts.size() < 4 || parts.value(parts.size() - 1) != QLatin1String("mimora-helper") ||
        parts.value(parts.size() - 2) != QLatin1String("mimora-helper") ||
        parts.value(parts.size() - 3) != QLatin1String("Mimora") || !executablePath.startsWith(QLatin1Char('/')))
        return {};
    return parts.mid(0, parts.size() - 2).join(QLatin1Char('/'));
}

bool ensurePrivateFolder(const QString& path, QString* error) {
    if (!QDir().mkpath(path)) {
        *error = QStringLiteral("cannot create ") + path;
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("not a folder: ") + path;
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *error = QStringLiteral("folder belongs to another user: ") + path;
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        *error = QStringLiteral("cannot restrict ") + path;
        return false;
    }
    return true;
}

} // namespace mimora::helper
