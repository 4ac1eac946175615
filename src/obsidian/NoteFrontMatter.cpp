/*
 * Recognises the export's notes from the first bytes of a Markdown file by plain substring
 * searches, without parsing YAML. The checks cover the opening "---", the managed flag, whether a
 * pin mark is present, and the id under its key. validUtf8Prefix trims a head that was cut inside
 * a character, and the caller passes the result to isSessionNoteFor or isPinNoteFor.
 */
#include "NoteFrontMatter.h"

#include <QByteArray>

namespace mimora {

namespace {

// Length of the UTF-8 sequence starting with `lead`, 0 when it cannot start one.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms,
    // and leads above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool validSequence(const unsigned char* s, int n) {
    // Every byte after the lead must have the form 10xxxxxx.
    for (int i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return false;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (n == 3 && s[0] == 0xE0 && s[1] < 0xA0)
        return false;
    if (n == 3 && s[0] == 0xED && s[1] > 0x9F)
        return false;
    if (n == 4 && s[0] == 0xF0 && s[1] < 0x90)
        return false;
    if (n == 4 && s[0] == 0xF4 && s[1] > 0x8F)
        return false;
    return true;
}

bool contains(QByteArrayView text, QByteArrayView part) {
    return text.indexOf(part) >= 0;
}

// A bare id ends where its line does, so "abc" is not found in "session_id: abcdef".
bool bareValueEnds(QByteArrayView text, qsizetype end) {
    if (end == text.size())
        return true;
    const char c = text[end];
    return c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

bool namesId(QByteArrayView head, QByteArrayView key, QByteArrayView id) {
    if (id.isEmpty())
        return false;
    // The quoted forms need no end check, because the closing quote already bounds the id.
    for (const char quote : {'"', '\''}) {
        QByteArray form = key.toByteArray();
        form += quote;
        form += id.toByteArray();
        form += quote;
        if (contains(head, form))
            return true;
    }
    const QByteArray bare = key.toByteArray() + id.toByteArray();
    // Every occurrence is tried because an earlier one may be a longer id. In "session_id:
    // abcdef\nsession_id: abc", the first hit is followed by 'd' and fails, while the second ends
    // the text and matches.
    for (qsizetype at = head.indexOf(bare); at >= 0; at = head.indexOf(bare, at + 1)) {
        if (bareValueEnds(head, at + bare.size()))
            return true;
    }
    return false;
}

bool isManagedNote(QByteArrayView head) {
    // Both marks may stand anywhere in the head, not only inside the front-matter block.
    return head.startsWith("---") && contains(head, "mimora_managed: true");
}

bool hasPinMark(QByteArrayView head) {
    return contains(head, "type: pin") || contains(head, "type: \"pin\"") || contains(head, "type: 'pin'");
}

} // namespace

QByteArrayView validUtf8Prefix(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const int n = sequenceLength(s[i]);
        // Stops at the first invalid or truncated sequence. A three-byte character with only two
        // bytes left before the end of the head is dropped whole, and a stray bad byte in the
        // middle cuts off everything after it.
        if (n == 0 || i + n > size || !validSequence(s + i, n))
            break;
        i += n;
    }
    return bytes.first(i);
}

bool isSessionNoteFor(QByteArrayView head, QByteArrayView sessionId) {
    // The pin-mark test keeps a pin note that also names a session_id from counting as that
    // session's note.
    return isManagedNote(head) && !hasPinMark(head) && namesId(head, "session_id: ", sessionId);
}

bool isPinNoteFor(QByteArrayView head, QByteArrayView pinId) {
    return isManagedNote(head) && hasPinMark(head) && namesId(head, "pin_id: ", pinId);
}

} // namespace mimora
