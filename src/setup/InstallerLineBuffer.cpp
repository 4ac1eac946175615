/*
 * Splits installer output into lines at the byte level, holding the unfinished tail in pending_
 * between calls and decoding each completed line as UTF-8 on its own.
 */
#include "InstallerLineBuffer.h"

#include <QStringDecoder>

namespace mimora {

bool decodeUtf8(const QByteArray& bytes, QString& out) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    out = std::move(text);
    return true;
}

QStringList InstallerLineBuffer::append(const QByteArray& chunk) {
    pending_.append(chunk);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype nl = pending_.indexOf('\n', start); nl >= 0;
         nl = pending_.indexOf('\n', start)) {
        QString line;
        // A line that fails to decode is skipped, but start still moves past its line feed.
        if (decodeUtf8(pending_.mid(start, nl - start), line)) {
            line = line.trimmed();
            if (!line.isEmpty())
                lines << line;
        }
        start = nl + 1;
    }
    // Only bytes up to the last line feed are dropped; pending "ab\ncd" leaves "cd" for the next
    // call or for rest().
    pending_.remove(0, start);
    return lines;
}

QString InstallerLineBuffer::rest() const {
    QString line;
    return decodeUtf8(pending_, line) ? line.trimmed() : QString();
}

} // namespace mimora
