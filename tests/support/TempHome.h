#pragma once

#include "platform/Profile.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace mimora::test {

// A fresh home folder for one test, removed afterwards. Profiles built on it keep every
// path of the application inside it; the tool folder stands in for system executables.
class TempHome {
public:
    TempHome();

    const QString& path() const { return path_; }
    // A folder inside the home for fake tools.
    QString toolDir() const { return path_ + QStringLiteral("/.tools"); }

    // The Linux profile rooted here, with the application folder set to the tool folder.
    Profile linuxProfile() const;
    // The macOS profile rooted here, with every outside executable moved into the tool
    // folder so a test can put fakes there.
    Profile macosProfileWithFakeTools() const;

    // Writes a file (making its folders) and returns its path.
    QString write(const QString& relativePath, const QByteArray& content) const;
    QByteArray read(const QString& relativePath) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

} // namespace mimora::test
