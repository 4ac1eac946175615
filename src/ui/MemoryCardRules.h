#pragma once

#include "backend/BriefEntry.h"
#include "backend/PinEntry.h"

#include <QColor>
#include <QString>
#include <vector>

namespace mimora {

// What the Pinned and Memory Brief cards show, decided from the state alone.

bool briefCardPresent(bool isGenerating, bool hasEntries, int sessionCount);
bool pinnedCardPresent(size_t pinCount);

enum class BriefBody { generating, entries, empty };
BriefBody briefBody(bool isGenerating, bool hasEntries);
QString briefEmptyText(int sessionCount);
bool briefShowsHint(int sessionCount, bool hasEntries);

// Row dots: a brief row matches the app's display name, a pin its lower-case source id,
// both exactly; anything else is grey.
QColor briefDotColor(const QString& app);
QColor pinDotColor(const QString& source);
inline constexpr char kUnknownSourceColor[] = "#8A8784";

QString pinnedCardTitle(size_t pinCount);
// "Full" for a pin of the whole conversation, else "Section".
QString pinScopeBadge(const PinEntry& pin);

struct PinListLimits {
    int inlineLimit = 5; // up to this many rows stand in the card itself
    double rowHeight = 38;
    int scrollMaxRows = 8; // a scrolling list is at most this many rows high
};
struct PinListLayout {
    bool scrolls = false;
    double maxHeight = 0; // of the scrolling list; 0 when it does not scroll
};
PinListLayout pinListLayout(size_t pinCount, const PinListLimits& limits);

// One entry of a row's action menu.
struct MenuAction {
    QString id; // what the card model does when it is chosen
    QString label;
    QString icon;
    bool destructive = false;
    bool dividerBefore = false;
    bool operator==(const MenuAction&) const = default;
};
inline constexpr char kCopyPromptAction[] = "copyPrompt";
inline constexpr char kUnpinAction[] = "unpin";

inline constexpr char kOpenInObsidianAction[] = "openInObsidian";
inline constexpr char kToggleHiddenAction[] = "toggleHidden";

// What the note items of a row's menu depend on: a vault set, and whether the row's
// session is hidden from it.
struct ObsidianNoteState {
    bool vaultSet = false;
    bool hidden = false;
};

// A brief row offers its note only when it names a session (`session_id` not blank).
std::vector<MenuAction> briefMenuActions(const BriefEntry& entry, ObsidianNoteState obsidian = {});
std::vector<MenuAction> pinMenuActions(const PinEntry& pin, ObsidianNoteState obsidian = {});

// The session a brief row's note items act on: its id without surrounding blanks.
QString briefSessionId(const BriefEntry& entry);

} // namespace mimora
