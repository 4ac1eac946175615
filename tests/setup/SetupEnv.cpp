/*
 * Backs the SetupEnv file helpers. writeAbs creates missing parent folders, replaces the content
 * and returns the path. setDate changes a file's modification time. Both throw std::runtime_error
 * when the file cannot be opened or changed.
 */
#include "SetupEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace mimora::test {

QString SetupEnv::writeAbs(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("could not write test file");
    f.write(content);
    return path;
}

void SetupEnv::setDate(const QString& path, const QDateTime& when) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(when, QFileDevice::FileModificationTime))
        throw std::runtime_error("could not set a file date");
}

} // namespace mimora::test
