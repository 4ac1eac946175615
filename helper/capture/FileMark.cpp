#include "capture/FileMark.h"

#include <QStringList>

namespace mimora::helper::capture {

std::uint64_t fingerprint(const char* bytes, std::size_t size, std::uint64_t hash) {
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 1099511628211ULL;
    }
    return hash;
}

QString encodeMark(const FileMark& mark) {
    return QStringLiteral("%1 %2 %3")
        .arg(mark.offset)
        .arg(mark.headLength)
        .arg(static_cast<qulonglong>(mark.headHash), 16, 16, QLatin1Char('0'));
}

std::optional<FileMark> decodeMark(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 3)
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    FileMark mark;
    mark.offset = parts[0].toLongLong(&ok1);
    mark.headLength = parts[1].toLongLong(&ok2);
    mark.headHash = parts[2].toULongLong(&ok3, 16);
    if (!ok1 || !ok2 || !ok3 || mark.offset < 0 || mark.headLength < 0 ||
        mark.headLength > kHeadBytes || mark.headLength > mark.offset)
        return std::nullopt;
    return mark;
}

} // namespace mimora::helper::capture
