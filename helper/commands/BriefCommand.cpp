#include "ai/SmartTitles.h"
#include "commands/CommandStore.h"
#include "commands/MemoryCommands.h"
#include "common/AtomicFile.h"
#include "common/IsoTime.h"
#include "recall/Brief.h"

#include <algorithm>
#include <chrono>

namespace mimora::helper {

namespace {

// Per title, and for all titles of one Brief.
constexpr qint64 kBriefTitleTimeoutMs = 20000;
constexpr qint64 kBriefNamingBudgetMs = 45000;

} // namespace

CommandResult briefCommand(const QStringList& args, const Profile& profile) {
    bool json = false;
    for (const QString& a : args.mid(1)) {
        if (a == QLatin1String("--json"))
            json = true;
        else if (a != QLatin1String("--proactive")) // the only kind of brief there is
            return {kExitUsage, {}, "error: usage: brief [--proactive] [--json]\n"};
    }
    Store store = openCommandStore(profile);
    // With the local chat model, sessions that only have a placeholder title get one
    // written for them (kept, so each is asked once). The Brief runs at every start of
    // the application, so the model gets a bounded share of its time.
    const auto chat = findChatModel();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBriefNamingBudgetMs);
    TopicNamer namer;
    if (chat)
        namer = [&](const QString& sessionId) -> std::optional<QString> {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left < 1000 || !needsSmartTitle(store, sessionId))
                return std::nullopt;
            return regenerateTitle(store, *chat, sessionId,
                                   static_cast<int>(std::min<qint64>(left, kBriefTitleTimeoutMs)));
        };
    const std::vector<BriefItem> items = buildBrief(store, nowSeconds(), kBriefTopics, namer);
    const QByteArray brief = briefJson(items);
    // The application reads the merged output as JSON, so a cache that cannot be written
    // shows only in the exit status.
    const bool cached = writeFileAtomically(profile.briefCacheFile, brief);
    CommandResult result{cached ? kExitOk : kExitFailed, {}, {}};
    if (json) {
        result.out = brief + '\n';
    } else if (items.empty()) {
        result.out = "No recent topics yet.\n";
    } else {
        for (const BriefItem& i : items)
            result.out += (i.app + QStringLiteral(" \u00b7 ") + i.time + QStringLiteral(" \u2014 ") +
                           i.topic + QLatin1Char('\n'))
                              .toUtf8();
    }
    return result;
}

} // namespace mimora::helper
