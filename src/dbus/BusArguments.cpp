/*
 * Checks the arguments callers send over the bus and maps them to the application's own values.
 * Pause lengths and import sources are matched exactly and case-sensitively, so "1H" or "Claude"
 * are refused. The capture state is reduced to one word by a fixed priority order.
 */
#include "BusArguments.h"

#include <QFileInfo>
#include <QStringList>

namespace mimora {

std::optional<BusPause> parseBusPause(const QString& text) {
    if (text == QLatin1String("30m"))
        return BusPause::thirtyMinutes;
    if (text == QLatin1String("1h"))
        return BusPause::oneHour;
    if (text == QLatin1String("indefinitely"))
        return BusPause::indefinite;
    return std::nullopt;
}

bool isBusImportSource(const QString& source) {
    static const QStringList sources{QStringLiteral("chatgpt"), QStringLiteral("claude"), QStringLiteral("gemini"),
                                     QStringLiteral("codex")};
    return sources.contains(source);
}

QString busImportPathProblem(const QString& path) {
    // Only the first character is tested here; existence is checked next.
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("The path must be absolute, not “%1”.").arg(path);
    const QFileInfo info(path);
    // QFileInfo follows symbolic links, so a link counts when its target is a file or folder.
    if (!info.isFile() && !info.isDir())
        return QStringLiteral("There is no file or folder at “%1”.").arg(path);
    return {};
}

QString busCaptureState(bool paused, bool sleeping, bool connecting, bool stalled, bool capturing) {
    if (paused)
        return QStringLiteral("paused");
    if (sleeping)
        return QStringLiteral("sleeping");
    if (connecting)
        return QStringLiteral("connecting");
    if (stalled)
        return QStringLiteral("stalled");
    return capturing ? QStringLiteral("capturing") : QStringLiteral("off");
}

} // namespace mimora
