/*
 * Small text helpers for showing chat content: collapsing white space, cleaning text to one line,
 * cutting at a word boundary with an ellipsis, relative times, and tests for placeholder titles
 * and for chat commands starting with "mimo:" or "recall:".
 */
#include "recall/TextRules.h"

#include "common/IsoTime.h"

namespace mimora::helper {

QString collapseWhitespace(const QString& text) {
    return text.simplified();
}

QString plainLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Keeps code units from space upward except the range 0x7f–0x9f (DEL and the C1 controls).
        // A dropped unit that is white space, such as a tab or line feed, becomes a blank.
        if (u >= 0x20 && (u < 0x7f || u > 0x9f))
            out += c;
        else if (c.isSpace())
            out += QLatin1Char(' ');
    }
    return out.simplified();
}

QString cutAtWordBoundary(const QString& text, int maxChars) {
    const QString t = collapseWhitespace(text);
    if (t.size() <= maxChars)
        return t;
    const QChar ellipsis(0x2026);
    // For example, with maxChars 10 and "hello wonderful world", room is 9, the last space at or
    // before index 9 is at 5, and the result is "hello…". A space at 0, or none at all, cuts at
    // room instead, stepping back off a high surrogate.
    const int room = qMax(1, maxChars - 1); // leave space for the ellipsis
    qsizetype cut = t.lastIndexOf(QLatin1Char(' '), room);
    if (cut <= 0) {
        cut = room;
        if (t.at(cut - 1).isHighSurrogate())
            --cut;
    }
    QString head = t.left(cut);
    // Trailing punctuation before the ellipsis reads badly ("the plan, …").
    while (!head.isEmpty() && (head.back().isSpace() || head.back() == QLatin1Char(',') ||
                               head.back() == QLatin1Char(';') || head.back() == QLatin1Char(':')))
        head.chop(1);
    return head + ellipsis;
}

QString timeAgoText(qint64 then, qint64 now) {
    const qint64 age = now - then;
    // Ages round down within each band: 7199 seconds reads "1 h ago", and 100000 seconds falls in
    // the 24–48 hour band and reads "yesterday". A negative age is below 60 and reads "just now".
    if (age < 60)
        return QStringLiteral("just now");
    if (age < 3600)
        return QStringLiteral("%1 min ago").arg(age / 60);
    if (age < 24 * 3600)
        return QStringLiteral("%1 h ago").arg(age / 3600);
    if (age < 48 * 3600)
        return QStringLiteral("yesterday");
    if (age < 14 * 24 * 3600)
        return QStringLiteral("%1 days ago").arg(age / (24 * 3600));
    return isoLocal(then).left(10);
}

bool isPlaceholderTitle(const QString& title) {
    const QString t = title.trimmed().toLower();
    return t.isEmpty() || t == QLatin1String("untitled") || t == QLatin1String("new chat") ||
           t == QLatin1String("new conversation") || t == QLatin1String("untitled conversation");
}

bool isPinCommand(const QString& text) {
    const QString t = text.trimmed().toLower();
    QString rest;
    if (t.startsWith(QLatin1String("mimo:")))
        rest = t.mid(5).trimmed();
    else if (t.startsWith(QLatin1String("recall:")))
        rest = t.mid(7).trimmed();
    else
        return false;
    if (!rest.startsWith(QLatin1String("pin")))
        return false;
    rest = rest.mid(3);
    // Requires white space after "pin", so "pinthis" is not a command. For "MIMO: Pin this, the
    // plan" the rest becomes "this, the plan", and the ',' after "this" accepts it.
    if (rest.isEmpty() || !rest.front().isSpace())
        return false;
    rest = rest.trimmed();
    if (!rest.startsWith(QLatin1String("this")))
        return false;
    // "pin this" and what follows a break, never "pin thistle".
    return rest.size() == 4 || !rest.at(4).isLetterOrNumber();
}

// Only the prefix is checked; "mimo:" alone counts too.
bool isMimoraCommand(const QString& text) {
    const QString t = text.trimmed().toLower();
    return t.startsWith(QLatin1String("mimo:")) || t.startsWith(QLatin1String("recall:"));
}

} // namespace mimora::helper
