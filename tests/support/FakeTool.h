#pragma once

#include <QString>
#include <QStringList>

namespace mimora::test {

// A small executable shell script standing in for an outside program. Every run appends
// its arguments, one run a line with arguments separated by a unit separator (0x1F), to
// `<path>.calls` (emptied when the tool is written); then the script body runs (it may print, sleep or exit as it likes).
class FakeTool {
public:
    FakeTool(QString path, const QString& body);

    const QString& path() const { return path_; }
    // The recorded runs, oldest first, each as its argument list.
    QList<QStringList> calls() const;
    // The same record for a fake written at `path` that is no longer at hand (one copied
    // elsewhere, or run from inside an archive) still writes beside its first path.
    static QList<QStringList> callsAt(const QString& path);

    // A body that prints `text` to standard output and exits with `status`.
    static QString printing(const QString& text, int status = 0);

private:
    QString path_;
};

} // namespace mimora::test
