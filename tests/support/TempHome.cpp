/*
 * Gives each test its own home folder: a unique folder made from the XXXXXX template, resolved to
 * its canonical path, with a tool folder created inside. Profiles are built on that path, with
 * outside tools pointed into the tool folder. write and read take paths relative to the home.
 */
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <unistd.h>

namespace mimora::test {

TempHome::TempHome() : dir_(QDir::tempPath() + QStringLiteral("/mimora-home-XXXXXX")) {
    if (!dir_.isValid())
        throw std::runtime_error("could not create a temporary home");
    // Resolve symlinks so path comparisons in tests match what the code sees.
    path_ = QFileInfo(dir_.path()).canonicalFilePath();
    // The tool folder exists from the start, so fakes can be written into it without making
    // folders first.
    QDir().mkpath(toolDir());
}

Profile TempHome::linuxProfile() const {
    return mimora::linuxProfile(path_, static_cast<unsigned>(getuid()), {}, toolDir());
}

Profile TempHome::macosProfileWithFakeTools() const {
    Profile p = mimora::macosProfile(path_, static_cast<unsigned>(getuid()));
    // Only tools that have a path are moved, and each keeps its file name: /usr/bin/curl becomes
    // <home>/.tools/curl.
    const auto moved = [this](QString& tool) {
        if (!tool.isEmpty())
            tool = toolDir() + QLatin1Char('/') + QFileInfo(tool).fileName();
    };
    for (QString* tool : {&p.launchctl, &p.bash, &p.python3, &p.receiptTool, &p.curl, &p.unzip, &p.cp,
                          &p.rm, &p.mkdir, &p.open, &p.which})
        moved(*tool);
    return p;
}

QString TempHome::write(const QString& relativePath, const QByteArray& content) const {
    const QString full = path_ + QLatin1Char('/') + relativePath;
    // Creates the folders on the way, so write("a/b/c.txt", ...) works in a fresh home.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("could not write test file");
    f.write(content);
    return full;
}

QByteArray TempHome::read(const QString& relativePath) const {
    QFile f(path_ + QLatin1Char('/') + relativePath);
    // A missing or unreadable file reads as empty, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace mimora::test
