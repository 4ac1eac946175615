/*
 * Parses launchd target text into a Target: "gui/UID" and "gui/UID/LABEL", or a unit file path
 * that is made absolute and labelled by its file name.
 */
#include "Target.h"

#include <QDir>
#include <QFileInfo>

namespace mimora::launchctl {

namespace {

std::optional<unsigned> parseUid(const QString& text) {
    bool ok = false;
    const uint uid = text.toUInt(&ok, 10);
    // toUInt on its own accepts forms such as leading whitespace or a sign. Requiring a first
    // digit refuses those, and empty text is refused too.
    if (!ok || text.isEmpty() || !text.front().isDigit())
        return std::nullopt;
    return uid;
}

} // namespace

std::optional<Target> parseTarget(const QString& text, const QString& home,
                                  const QString& workingDir) {
    if (text.startsWith(QStringLiteral("gui/"))) {
        const QStringList parts = text.mid(4).split(QLatin1Char('/'));
        // "gui/" splits into one empty part, which parseUid refuses.
        const std::optional<unsigned> uid = parseUid(parts[0]);
        if (!uid)
            return std::nullopt;
        if (parts.size() == 1)
            return Target{Target::Kind::Domain, *uid, {}, {}};
        // "gui/501/ai.x" gives a Service. "gui/501/" or deeper paths give none.
        if (parts.size() == 2 && !parts[1].isEmpty())
            return Target{Target::Kind::Service, *uid, parts[1], {}};
        return std::nullopt;
    }
    // A definition file is named for what it is; anything else is a target form of
    // launchd's we do not serve (user/, system, pid/...).
    if (!text.endsWith(QStringLiteral(".service")) && !text.endsWith(QStringLiteral(".plist")))
        return std::nullopt;
    QString path = text;
    if (path.startsWith(QStringLiteral("~/")))
        path = home + path.mid(1);
    else if (!path.startsWith(QLatin1Char('/')))
        path = workingDir + QLatin1Char('/') + path;
    path = QDir::cleanPath(path);
    const QString label = labelOfUnitFile(path);
    // A file named ".service" alone, or any hidden file name, gives no label.
    if (label.isEmpty() || label.startsWith(QLatin1Char('.')))
        return std::nullopt;
    return Target{Target::Kind::File, 0, label, path};
}

QString labelOfUnitFile(const QString& path) {
    QString name = QFileInfo(path).fileName();
    // Only the first matching suffix is removed, and only once: "a.plist.service" -> "a.plist".
    for (const QString& suffix : {QStringLiteral(".service"), QStringLiteral(".plist")}) {
        if (name.endsWith(suffix)) {
            name.chop(suffix.size());
            break;
        }
    }
    return name;
}

} // namespace mimora::launchctl
