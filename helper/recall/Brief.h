#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace mimora::helper {

class Store;

// One row of the Memory Brief, field for field what `brief --proactive --json` prints.
struct BriefItem {
    QString app;         // display name of the AI app
    QString topic;       // what the conversation was about, short
    QString time;        // when, as a person says it
    QString prompt;      // a ready sentence to continue the topic in a chat
    QString recallQuery; // what to search the memory for to bring the topic back
    QString sessionId;

    bool operator==(const BriefItem&) const = default;
};

// How many topics the Brief shows: a glance, not a history.
constexpr int kBriefTopics = 5;

// Longest topic text, in characters; longer ones are cut at a word boundary.
constexpr int kTopicChars = 64;

// The newest sessions that have something to say, newest first, one row each. A session
// is named by its custom title, else its own title unless that is a placeholder, else its
// first user message; a session with none of these is left out.
// `namer`, when given, may name a session first (the local chat model); none leaves the
// rule above.
using TopicNamer = std::function<std::optional<QString>(const QString& sessionId)>;
std::vector<BriefItem> buildBrief(Store& store, qint64 now, int limit = kBriefTopics,
                                  const TopicNamer& namer = {});

// The rows as a compact JSON array of brief objects.
QByteArray briefJson(const std::vector<BriefItem>& items);

} // namespace mimora::helper
