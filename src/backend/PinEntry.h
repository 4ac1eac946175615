/*
 * Declares the decoded form of one pinned section and its list decoder. fromJson yields none when
 * a required field is missing or mistyped, and equality compares every field.
 */
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mimora {

// One pinned section, as `ui pins` lists it.
struct PinEntry {
    QString pin_id;
    QString session_id;
    QString source;
    QString title;
    QString summary;
    QStringList tags;
    QString created_at;
    std::optional<QString> scope;
    // The scope and anchor fields are absent when the JSON omits them or holds null.
    std::optional<QString> anchor_start_capture_id;
    std::optional<QString> anchor_end_capture_id;
    std::optional<QString> anchor_start_ts;
    std::optional<QString> anchor_end_ts;
    std::optional<qint64> anchor_capture_count;

    static std::optional<PinEntry> fromJson(const QJsonObject& o);
    bool operator==(const PinEntry&) const = default;
};

std::optional<std::vector<PinEntry>> decodePinList(const QByteArray& data);

} // namespace mimora
