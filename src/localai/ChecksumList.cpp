/*
 * Finds a file's expected SHA-256 in sha256sum-style text and computes a file's actual SHA-256.
 * Both come out as lower-case hex, so the two can be compared byte for byte.
 */
#include "ChecksumList.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

namespace mimora {

std::optional<QByteArray> checksumFor(const QString& list, const QString& fileName) {
    // The pattern captures the 64 hex digits and the name that follows the blanks, an optional '*'
    // and an optional "./". Trailing whitespace, a '\r' included, is trimmed; for example, "<64
    // hex>  *./ollama.tgz" yields the name ollama.tgz.
    static const QRegularExpression line(QStringLiteral(R"(^([0-9A-Fa-f]{64})[ \t]+\*?(?:\./)?(.+?)\s*$)"));
    std::optional<QByteArray> found;
    for (const QString& raw : list.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(raw);
        if (!m.hasMatch() || m.captured(2) != fileName)
            continue;
        const QByteArray sum = m.captured(1).toLower().toLatin1();
        // Two different sums for one file cannot both be right: trust neither.
        if (found && *found != sum)
            return std::nullopt;
        // The same sum listed again for the same file is accepted.
        found = sum;
    }
    return found;
}

std::optional<QByteArray> sha256OfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return std::nullopt;
    return hash.result().toHex();
}

} // namespace mimora
