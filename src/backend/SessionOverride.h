#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

namespace mimora {

// A per-session title and visibility override.
struct SessionOverride {
    QString sessionId;
    std::optional<QString> customTitle;
    bool hiddenFromObsidian = false;
    std::optional<QString> titleRegeneratedAt;
    std::optional<QString> updatedAt;

    bool operator==(const SessionOverride&) const = default;
};

// Reads `ui session-overrides` leniently, key by key: an object without a string
// "session_id" is skipped, a later object for the same session replaces an earlier one,
// and anything that is not an array of objects yields an empty map.
QMap<QString, SessionOverride> decodeSessionOverrides(const QByteArray& data);

} // namespace mimora
