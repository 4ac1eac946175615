#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mimora::helper {

// One conversation. `sourceApp` is the lower-case source id ("claude", "chatgpt",
// "codex", "gemini", "perplexity"); times are seconds since 1970.
struct SessionRecord {
    QString id;
    QString sourceApp;
    QString title;
    qint64 startedAt = 0;
    qint64 updatedAt = 0;
    qint64 messageCount = 0;

    bool operator==(const SessionRecord&) const = default;
};

struct MessageRecord {
    QString sessionId;
    qint64 seq = 0;
    QString role;
    QString text;
    std::optional<qint64> createdAt;
};

// A pinned section, field for field what `ui pins` reports.
struct PinRecord {
    QString pinId;
    QString sessionId;
    QString source;
    QString title;
    QString summary;
    QStringList tags;
    QString createdAt;
    std::optional<QString> scope;
    std::optional<QString> anchorStartCaptureId;
    std::optional<QString> anchorEndCaptureId;
    std::optional<QString> anchorStartTs;
    std::optional<QString> anchorEndTs;
    std::optional<qint64> anchorCaptureCount;

    bool operator==(const PinRecord&) const = default;
};

// How one session appears in the Obsidian vault.
struct OverrideRecord {
    QString sessionId;
    std::optional<QString> customTitle;
    bool hiddenFromObsidian = false;
    std::optional<QString> titleRegeneratedAt;
    std::optional<QString> updatedAt;

    bool operator==(const OverrideRecord&) const = default;
};

} // namespace mimora::helper
