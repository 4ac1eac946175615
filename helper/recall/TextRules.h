#pragma once

#include <QString>
#include <QtGlobal>

namespace mimora::helper {

// Runs of white space (line breaks included) become one blank; the ends are trimmed.
QString collapseWhitespace(const QString& text);

// Text for one line that a person reads (a pin's title, summary or tag): control
// characters dropped (a terminal's colour codes, a bell, NUL; the white space ones become
// blanks), then white space collapsed.
QString plainLine(const QString& text);

// The text, white space collapsed, cut to at most `maxChars` characters at the last word
// boundary that fits, with "…" appended when something was cut. A single word longer
// than the limit is cut inside the word. Never splits a surrogate pair.
QString cutAtWordBoundary(const QString& text, int maxChars);

// How long ago `then` was, as a person says it: "just now", "5 min ago", "2 h ago",
// "yesterday", "3 days ago", and the local date (2025-03-01) beyond two weeks. A time in
// the future (a clock that was set back) reads "just now".
QString timeAgoText(qint64 then, qint64 now);

// A title the chat apps and importers leave behind when a conversation has no name of
// its own ("New chat", "Untitled", ...), or an empty one.
bool isPlaceholderTitle(const QString& title);

// A chat command addressed to Mimora ("mimo: pin this", "recall: ..."), which is not
// conversation content worth recalling or pinning.
bool isMimoraCommand(const QString& text);

// "mimo: pin this" (or "recall: pin this"), in any capitals, alone or at the start of the
// message ("mimo: pin this, the plan above").
bool isPinCommand(const QString& text);

} // namespace mimora::helper
