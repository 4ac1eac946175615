/*
 * Decides what the Pinned and Memory Brief cards show from plain counts and flags: whether each
 * card appears, which body the brief shows, row dot colours looked up in appSources(), the pin
 * list's scrolling layout and each row's action menu. Menus are built as MenuAction vectors whose
 * ids the card models compare against the k…Action constants when an entry is chosen. The Obsidian
 * items are added by appendNoteItems only when the caller's ObsidianNoteState says a vault is set.
 */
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
    // Entries win over generating, so a refresh that runs while entries exist keeps showing them.
    if (hasEntries)
        return BriefBody::entries;
    return isGenerating ? BriefBody::generating : BriefBody::empty;
}

QString briefEmptyText(int sessionCount) {
    // Any nonzero count, a negative one included, picks the first text; only zero gives "No
    // sessions yet.".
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
        // Only the display name is lower-cased, so `source` must already be lower-case: a source
        // "notes" matches an app named "Notes", but "Notes" matches nothing and falls to grey.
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
    // std::max treats a negative inlineLimit as 0, so then any pin makes the list scroll. With the
    // defaults, 5 pins stand inline and 6 scroll, in a list at most 38 × 8 = 304 high.
    if (pinCount <= static_cast<size_t>(std::max(0, limits.inlineLimit)))
        return {};
    return {true, limits.rowHeight * limits.scrollMaxRows};
}

namespace {

MenuAction copyPrompt() {
    return {QLatin1String(kCopyPromptAction), QStringLiteral("Copy recall prompt"),
            QStringLiteral("arrow.uturn.backward")};
}

// "Open in Obsidian" only for a note that is in the vault, then hide or unhide; the
// first of them stands after a divider.
void appendNoteItems(std::vector<MenuAction>& menu, bool hidden) {
    // A hidden note gets no open item. The toggle's dividerBefore is `hidden`, so the divider
    // falls before whichever note item comes first.
    if (!hidden)
        menu.push_back({QLatin1String(kOpenInObsidianAction), QStringLiteral("Open in Obsidian"),
                        QStringLiteral("arrow.up.right.square"), false, true});
    menu.push_back({QLatin1String(kToggleHiddenAction),
                    hidden ? QStringLiteral("Unhide note from Obsidian") : QStringLiteral("Hide note from Obsidian"),
                    hidden ? QStringLiteral("eye") : QStringLiteral("eye.slash"), false, hidden});
}

} // namespace

QString briefSessionId(const BriefEntry& entry) {
    // An absent id and an all-blank one both give an empty string, which briefMenuActions reads as
    // "no session".
    return entry.session_id.value_or(QString()).trimmed();
}

std::vector<MenuAction> briefMenuActions(const BriefEntry& entry, ObsidianNoteState obsidian) {
    std::vector<MenuAction> menu{copyPrompt()};
    // Note items need both a vault and a non-blank session id; otherwise the menu is just the copy
    // entry.
    if (obsidian.vaultSet && !briefSessionId(entry).isEmpty())
        appendNoteItems(menu, obsidian.hidden);
    return menu;
}

std::vector<MenuAction> pinMenuActions(const PinEntry&, ObsidianNoteState obsidian) {
    std::vector<MenuAction> menu{copyPrompt()};
    if (obsidian.vaultSet)
        appendNoteItems(menu, obsidian.hidden);
    // Unpin is always the last entry, marked destructive and set off by a divider.
    menu.push_back({QLatin1String(kUnpinAction), QStringLiteral("Unpin"), QStringLiteral("pin.slash"), true, true});
    return menu;
}

} // namespace mimora
