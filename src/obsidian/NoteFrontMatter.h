#pragma once

#include <QByteArrayView>

namespace mimora {

// How much of a note is read to recognise it: the export keeps every mark it writes
// within these bytes.
inline constexpr qsizetype kNoteHeadBytes = 2048;

// The longest prefix of `bytes` that is valid UTF-8. A head cut at kNoteHeadBytes often
// ends inside a character; what comes before it still counts.
QByteArrayView validUtf8Prefix(QByteArrayView bytes);

// Whether the start of a file (UTF-8, as read) is the export's note for that session: it
// opens with "---", carries "mimora_managed: true", is no pin note and names the session
// as `session_id: X`, `session_id: "X"` or `session_id: 'X'`. An empty id matches nothing.
bool isSessionNoteFor(QByteArrayView head, QByteArrayView sessionId);

// The same for the note of a pin: a pin mark (`type: pin`, quoted or not) and its id as
// `pin_id: X`, `pin_id: "X"` or `pin_id: 'X'`.
bool isPinNoteFor(QByteArrayView head, QByteArrayView pinId);

} // namespace mimora
