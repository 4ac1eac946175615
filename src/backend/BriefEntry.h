#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace mimora {

// One row of the Memory Brief. `id` is made anew for every decoded row: identity lasts
// only as long as the decoded list.
struct BriefEntry {
    QUuid id;
    QString app;
    QString topic;
    QString time;
    QString prompt;
    QString recall_query;
    std::optional<QString> session_id;

    static std::optional<BriefEntry> fromJson(const QJsonObject& o);
    bool operator==(const BriefEntry&) const = default;
};

std::optional<std::vector<BriefEntry>> decodeBriefList(const QByteArray& data);

} // namespace mimora
