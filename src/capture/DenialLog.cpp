/*
 * Decides whether the capture helper's error log currently ends in an accessibility denial.
 * captureLogShowsAccessibilityDenied first checks that the file was written recently. It then
 * reads at most its last 16384 bytes, drops a character split by that cut, and hands the bytes to
 * logTailShowsDenial. That function finds the last line containing a denial phrase and reports a
 * denial only when no timestamped line comes after it. startsWithLogTimestamp is what marks the
 * start of a newer event.
 */
#include "DenialLog.h"

#include "backend/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace mimora {

namespace {

constexpr qint64 kTailBytes = 16384;
constexpr qint64 kRecencySeconds = 600;

} // namespace

// Built once on first call; logTailShowsDenial looks for each phrase anywhere in a line, ignoring
// case.
const QStringList& accessibilityDenialPatterns() {
    static const QStringList patterns = {
        QStringLiteral("Accessibility permission not granted"),
        QStringLiteral("Accessibility permission denied"),
        QStringLiteral("not authorized to use Accessibility"),
        QStringLiteral("AXError -25204"),
    };
    return patterns;
}

bool startsWithLogTimestamp(const QString& line) {
    if (line.size() < 19)
        return false;
    // Positions 4 and 7 must be '-', 10 a space, 13 and 16 ':', and every other position up to 18
    // a digit. Characters after the first 19 are not looked at.
    for (int i = 0; i < 19; ++i) {
        const QChar c = line[i];
        const bool ok = i == 4 || i == 7    ? c == QLatin1Char('-')
                        : i == 10           ? c == QLatin1Char(' ')
                        : i == 13 || i == 16 ? c == QLatin1Char(':')
                                             : c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok)
            return false;
    }
    return true;
}

bool logTailShowsDenial(const QByteArray& tail) {
    // Bytes that do not decode give no text, and so no denial is reported.
    const std::optional<QString> text = decodeUtf8(tail);
    if (!text)
        return false;
    // Every newline kind: LF, CR, CR LF, NEL, LS, PS.
    static const QRegularExpression newline(QStringLiteral("\r\n|[\n\r\u0085\u2028\u2029]"));
    // Blank lines are dropped, so they neither count as events nor sit between a denial and what
    // follows it.
    const QStringList lines = text->split(newline, Qt::SkipEmptyParts);
    // Ends as the index of the last line matching any phrase; the inner break only stops testing
    // further phrases on the same line.
    qsizetype lastDenial = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        for (const QString& pattern : accessibilityDenialPatterns()) {
            if (lines[i].contains(pattern, Qt::CaseInsensitive)) {
                lastDenial = i;
                break;
            }
        }
    }
    if (lastDenial < 0)
        return false;
    // A later timestamped line is a newer event, so the denial no longer stands. Lines without a
    // timestamp are taken as part of the denial's own event.
    for (qsizetype i = lastDenial + 1; i < lines.size(); ++i) {
        if (startsWithLogTimestamp(lines[i]))
            return false;
    }
    return true;
}

bool captureLogShowsAccessibilityDenied(const QString& errorLog, const QDateTime& now) {
    const QFileInfo info(errorLog);
    if (!info.exists())
        return false;
    const QDateTime modified = info.lastModified();
    // In milliseconds: whole seconds would count 600.9 s as 600.
    if (!modified.isValid() || modified.msecsTo(now) > kRecencySeconds * 1000)
        return false;
    QFile file(errorLog);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // A file of 16384 bytes or fewer is read from its start. A larger one is read from size minus
    // 16384, so at most 16384 bytes arrive.
    if (!file.seek(size >= kTailBytes ? size - kTailBytes : 0))
        return false;
    QByteArray tail = file.read(kTailBytes);
    if (size > kTailBytes) {
        // The cut may fall inside a character; its trailing bytes are no text of their
        // own and would make the whole tail undecodable.
        qsizetype partial = 0;
        // Continuation bytes have the bit pattern 10xxxxxx, and a character has at most three of
        // them. Example: a tail starting 0x80 0xA4 'E' loses its first two bytes.
        while (partial < 3 && partial < tail.size() &&
               (static_cast<unsigned char>(tail[partial]) & 0xC0) == 0x80)
            ++partial;
        tail.remove(0, partial);
    }
    return logTailShowsDenial(tail);
}

} // namespace mimora
