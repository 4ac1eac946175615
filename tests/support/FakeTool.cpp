/*
 * Writes fake executables as bash scripts that log each run, and reads those logs back. The
 * constructor builds a script whose prelude joins the arguments with the 0x1F unit separator and
 * appends one line per run to `<path>.calls`; the test's body follows. callsAt splits that file
 * back into argument lists, and printing builds a common body. Because the constructor deletes the
 * calls file, the record holds only runs of this fake.
 */
#include "FakeTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace mimora::test {

namespace {

// Wraps the text in single quotes for bash and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s' and the shell interprets none of its characters.
QString shellQuote(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

FakeTool::FakeTool(QString path, const QString& body) : path_(std::move(path)) {
    // Creates the parent folder so a fake can be written at a path inside a fresh temporary home.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QFile::remove(path_ + QStringLiteral(".calls")); // a new tool starts with no record
    QFile f(path_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("could not write fake tool");
    // The line is written in one piece: runs started together must not interleave theirs.
    const QString script = QStringLiteral("#!/bin/bash\n"
                                          "line=; first=1; for a in \"$@\"; do\n"
                                          "    if [ $first = 1 ]; then first=0; else line+=$'\\037'; fi\n"
                                          "    line+=\"$a\"; done; printf '%s\\n' \"$line\" >> ") +
                           shellQuote(path_ + QStringLiteral(".calls")) + QStringLiteral("\n") + body +
                           QStringLiteral("\n");
    f.write(script.toUtf8());
    f.close();
    // The owner gets the execute bit so the script can be started directly by its path.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::ExeGroup);
}

QList<QStringList> FakeTool::calls() const {
    return callsAt(path_);
}

QList<QStringList> FakeTool::callsAt(const QString& path) {
    QFile f(path + QStringLiteral(".calls"));
    QList<QStringList> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Each line ends in '\n', so split leaves an empty last piece, which is dropped here. An empty
    // file splits to one empty string, which is dropped too, leaving no runs.
    lines.removeLast(); // every run ends its line
    for (const QString& line : lines)
        out << (line.isEmpty() ? QStringList() : line.split(QChar(0x1F)));
    return out;
}

// printing("hi", 2) gives "printf '%s' 'hi'\nexit 2": the text is printed literally, with no
// trailing newline and no % or backslash handling.
QString FakeTool::printing(const QString& text, int status) {
    return QStringLiteral("printf '%s' ") + shellQuote(text) + QStringLiteral("\nexit ") +
           QString::number(status);
}

} // namespace mimora::test
