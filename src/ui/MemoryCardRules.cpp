#include "MemoryCardRules.h"

#include "Theme.h"
#include "memory/RecallPrompt.h"

#include <algorithm>

namespace mimora {

bool briefCardPresent(bool isGenerating, bool hasEntries, int sessionCount) {
    return isGenerating || hasEntries || sessionCount > 0;
}

bool pinnedCardPresent(size_t pinCount) {
    return pinCount > 0;
}

BriefBody briefBody(bool isGenerating, bool hasEntries) {
    if (hasEntries)
        return BriefBody::entries;
    return isGenerating ? BriefBody::generating : BriefBody::empty;
}

QString briefEmptyText(int sessionCount) {
    return sessionCount != 0 ? QStringLiteral("No useful brief yet. Try refresh after more activity.")
                             : QStringLiteral("No sessions yet.");
}

bool briefShowsHint(int sessionCount, bool hasEntries) {
    return sessionCount > 0 || hasEntries;
}

QColor briefDotColor(const QString& app) {
    for (const AppSource& source : appSources()) {
        if (source.name == app)
            return source.color;
    }
    return QColor(QLatin1String(kUnknownSourceColor));
}

QColor pinDotColor(const QString& source) {
    for (const AppSource& s : appSources()) {
        if (s.name.toLower() == source)
            return s.color;
    }
    return QColor(QLatin1String(kUnknownSourceColor));
}

QString pinnedCardTitle(size_t pinCount) {
    return QStringLiteral("Pinned · %1").arg(pinCount);
}

QString pinScopeBadge(const PinEntry& pin) {
    return pinCoversSession(pin) ? QStringLiteral("Full") : QStringLiteral("Section");
}

PinListLayout pinListLayout(size_t pinCount, const PinListLimits& limits) {
    if (pinCount <= static_cast<size_t>(std::max(0, limits.inlineLimit)))
        return {};
    return {true, limits.rowHeight * limits.scrollMaxRows};
}

namespace {

MenuAction copyPrompt() {
    return {QLatin1String(kCopyPromptAction), QStringLiteral("Copy recall prompt"),
            QStringLiteral("arrow.uturn.backward")};
}

} // namespace

std::vector<MenuAction> briefMenuActions(const BriefEntry&) {
    // The Obsidian note items join here, with the note actions.
    return {copyPrompt()};
}

std::vector<MenuAction> pinMenuActions(const PinEntry&) {
    // The Obsidian note items join between these two, with the note actions.
    return {copyPrompt(),
            {QLatin1String(kUnpinAction), QStringLiteral("Unpin"), QStringLiteral("pin.slash"), true, true}};
}

} // namespace mimora
