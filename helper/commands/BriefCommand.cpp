#include "commands/CommandStore.h"
#include "commands/MemoryCommands.h"
#include "common/AtomicFile.h"
#include "common/IsoTime.h"
#include "recall/Brief.h"

namespace mimora::helper {

CommandResult briefCommand(const QStringList& args, const Profile& profile) {
    bool json = false;
    for (const QString& a : args.mid(1)) {
        if (a == QLatin1String("--json"))
            json = true;
        else if (a != QLatin1String("--proactive")) // the only kind of brief there is
            return {kExitUsage, {}, "error: usage: brief [--proactive] [--json]\n"};
    }
    Store store = openCommandStore(profile);
    const std::vector<BriefItem> items = buildBrief(store, nowSeconds());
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
