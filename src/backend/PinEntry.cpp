/*
 * Decodes pin records from the back-end. fromJson reads seven required fields, including a string
 * list of tags, and six optional scope and anchor fields, then checks ok once. decodePinList
 * applies it to every element of an array.
 */
#include "PinEntry.h"

#include "JsonFields.h"

namespace mimora {

std::optional<PinEntry> PinEntry::fromJson(const QJsonObject& o) {
    bool ok = true;
    PinEntry p;
    p.pin_id = json::requiredString(o, QStringLiteral("pin_id"), ok);
    p.session_id = json::requiredString(o, QStringLiteral("session_id"), ok);
    p.source = json::requiredString(o, QStringLiteral("source"), ok);
    p.title = json::requiredString(o, QStringLiteral("title"), ok);
    p.summary = json::requiredString(o, QStringLiteral("summary"), ok);
    p.tags = json::requiredStringList(o, QStringLiteral("tags"), ok);
    p.created_at = json::requiredString(o, QStringLiteral("created_at"), ok);
    p.scope = json::optionalString(o, QStringLiteral("scope"), ok);
    p.anchor_start_capture_id = json::optionalString(o, QStringLiteral("anchor_start_capture_id"), ok);
    p.anchor_end_capture_id = json::optionalString(o, QStringLiteral("anchor_end_capture_id"), ok);
    p.anchor_start_ts = json::optionalString(o, QStringLiteral("anchor_start_ts"), ok);
    p.anchor_end_ts = json::optionalString(o, QStringLiteral("anchor_end_ts"), ok);
    // When present it must be a JSON integer; 3.5 fails the whole pin.
    p.anchor_capture_count = json::optionalInt(o, QStringLiteral("anchor_capture_count"), ok);
    // Any failure rejects the pin, and decodePinList then rejects the whole list.
    if (!ok)
        return std::nullopt;
    return p;
}

std::optional<std::vector<PinEntry>> decodePinList(const QByteArray& data) {
    return json::decodeList<PinEntry>(data, &PinEntry::fromJson);
}

} // namespace mimora
