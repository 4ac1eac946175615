#include "recall/Snippet.h"

#include <QJsonValue>
#include <algorithm>
#include <string>

namespace mimora::helper {

namespace {

constexpr qsizetype kSnippetContext = 60; // code units either side of the first match
constexpr qsizetype kUnmatchedLength = kSnippetContext * 2;

char32_t codePointAt(const QString& s, qsizetype i, qsizetype* width) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    }
    *width = 1;
    return c.unicode();
}

char32_t codePointBefore(const QString& s, qsizetype i) {
    const QChar c = s.at(i - 1);
    if (c.isLowSurrogate() && i >= 2 && s.at(i - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(i - 2), c);
    return c.unicode();
}

bool isMark(char32_t c) { return QChar::category(c) == QChar::Mark_NonSpacing; }

// What the query's words are made of, as searchWords splits them.
bool isWordChar(char32_t c) { return QChar::isLetterOrNumber(c) || isMark(c); }

// A character as the word index compares it: accents off (the base of its canonical
// decomposition), capitals folded.
char32_t folded(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    for (int depth = 0; depth < 4 && QChar::decompositionTag(c) == QChar::Canonical; ++depth) {
        const QString d = QChar::decomposition(c);
        if (d.isEmpty())
            break;
        qsizetype width = 0;
        c = codePointAt(d, 0, &width);
    }
    return QChar::toCaseFolded(c);
}

std::u32string foldedWord(const QString& word) {
    std::u32string out;
    for (qsizetype i = 0; i < word.size();) {
        qsizetype width = 0;
        const char32_t c = codePointAt(word, i, &width);
        if (!isMark(c))
            out += folded(c);
        i += width;
    }
    return out;
}

struct Word {
    std::u32string folded; // whole and start
    QString text;          // inside
    WordMatch match;
};

// Where `word` ends when it stands at the start of the token [start, end) (the accents on
// its last letter with it), or -1; a whole word must fill the token.
qsizetype matchInToken(const QString& text, qsizetype start, qsizetype end, const Word& word) {
    qsizetype i = start;
    size_t k = 0;
    while (i < end && k < word.folded.size()) {
        qsizetype width = 0;
        const char32_t c = codePointAt(text, i, &width);
        i += width;
        if (isMark(c))
            continue;
        if (folded(c) != word.folded[k++])
            return -1;
    }
    if (k < word.folded.size())
        return -1;
    for (qsizetype width = 0; i < end && isMark(codePointAt(text, i, &width));)
        i += width;
    return word.match == WordMatch::whole && i < end ? -1 : i;
}

// Every match in [from, to) of `text`, unordered; with `firstOnly`, stops at the first
// token that holds one (inside matches are all looked for anyway: each is one search).
QList<TextRange> matchesIn(const QString& text, qsizetype from, qsizetype to, const QList<Word>& words,
                           bool firstOnly) {
    QList<TextRange> found;
    for (const Word& w : words) {
        if (w.match != WordMatch::inside)
            continue;
        for (qsizetype at = text.indexOf(w.text, from, Qt::CaseInsensitive);
             at >= 0 && at + w.text.size() <= to; at = text.indexOf(w.text, at + 1, Qt::CaseInsensitive)) {
            found.append({at, w.text.size()});
            if (firstOnly)
                break;
        }
    }
    // A word the window's start cuts into is not a word here.
    qsizetype i = from;
    if (i > 0 && i < text.size()) {
        qsizetype width = 0;
        if (isWordChar(codePointBefore(text, i)))
            while (i < to && isWordChar(codePointAt(text, i, &width)))
                i += width;
    }
    while (i < to) {
        qsizetype width = 0;
        if (!isWordChar(codePointAt(text, i, &width))) {
            i += width;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isWordChar(codePointAt(text, i, &width)))
            i += width;
        if (i > to)
            break;
        qsizetype longest = -1;
        for (const Word& w : words)
            if (w.match != WordMatch::inside)
                longest = std::max(longest, matchInToken(text, start, i, w));
        if (longest > start) {
            found.append({start, longest - start});
            if (firstOnly)
                break;
        }
    }
    return found;
}

// Sorted, and overlapping ones made one.
QList<TextRange> merged(QList<TextRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
    QList<TextRange> out;
    for (const TextRange& r : ranges) {
        if (!out.isEmpty() && r.start <= out.last().start + out.last().length) {
            TextRange& last = out.last();
            last.length = std::max(last.start + last.length, r.start + r.length) - last.start;
        } else {
            out.append(r);
        }
    }
    return out;
}

// A cut that falls inside a surrogate pair moves to keep the pair whole.
qsizetype wholeCharacterStart(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text.at(at).isLowSurrogate() ? at - 1 : at;
}
qsizetype wholeCharacterEnd(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text.at(at).isLowSurrogate() ? at + 1 : at;
}

} // namespace

Snippet snippetOf(const QString& text, const QList<SnippetWord>& snippetWords) {
    QList<Word> words;
    for (const SnippetWord& w : snippetWords) {
        Word word{foldedWord(w.word), w.word, w.match};
        if (w.match == WordMatch::inside ? !w.word.isEmpty() : !word.folded.empty())
            words.append(word);
    }
    const QList<TextRange> first = merged(matchesIn(text, 0, text.size(), words, true));

    qsizetype from = 0;
    qsizetype to = wholeCharacterEnd(text, std::min(text.size(), kUnmatchedLength));
    QList<TextRange> inWindow;
    if (!first.isEmpty()) {
        const TextRange& hit = first.first();
        from = wholeCharacterStart(text, std::max<qsizetype>(0, hit.start - kSnippetContext));
        to = wholeCharacterEnd(text, std::min(text.size(), hit.start + hit.length + kSnippetContext));
        inWindow = merged(matchesIn(text, from, to, words, false));
    }

    // White space collapsed; each character of the window remembers where it went.
    Snippet out;
    const bool cutBefore = from > 0;
    if (cutBefore)
        out.text += QChar(0x2026);
    QList<qsizetype> placed(to - from, -1);
    bool blank = false;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            blank = out.text.size() > (cutBefore ? 1 : 0);
            continue;
        }
        if (blank)
            out.text += QLatin1Char(' ');
        blank = false;
        placed[i - from] = out.text.size();
        out.text += c;
    }
    if (to < text.size())
        out.text += QChar(0x2026);
    for (const TextRange& r : inWindow) {
        const qsizetype start = placed.value(r.start - from, -1);
        const qsizetype last = placed.value(r.start + r.length - 1 - from, -1);
        if (start >= 0 && last >= start)
            out.matches.append({start, last + 1 - start});
    }
    return out;
}

void putSnippet(QJsonObject& hit, const Snippet& snippet) {
    QJsonArray matches;
    for (const TextRange& r : snippet.matches)
        matches.append(QJsonArray{r.start, r.length});
    hit.insert(QStringLiteral("snippet"), snippet.text);
    hit.insert(QStringLiteral("matches"), matches);
}

std::optional<QString> markedSnippet(const QString& text, const QJsonArray& matches) {
    if (text.contains(QChar(kMarkOpen)) || text.contains(QChar(kMarkClose)))
        return std::nullopt;
    QString out;
    qsizetype at = 0;
    for (const QJsonValue& v : matches) {
        const qsizetype start = v[0].toInteger(-1);
        const qsizetype length = v[1].toInteger(-1);
        if (start < at || length <= 0 || start + length > text.size())
            continue;
        out += QStringView(text).mid(at, start - at);
        out += QChar(kMarkOpen);
        out += QStringView(text).mid(start, length);
        out += QChar(kMarkClose);
        at = start + length;
    }
    out += QStringView(text).mid(at);
    return out;
}

QJsonArray withMarkedSnippets(const QJsonArray& hits) {
    QJsonArray out;
    for (const QJsonValue& v : hits) {
        QJsonObject hit = v.toObject();
        if (const auto marked = markedSnippet(hit.value(QStringLiteral("snippet")).toString(),
                                              hit.value(QStringLiteral("matches")).toArray()))
            hit.insert(QStringLiteral("marked"), *marked);
        out.append(hit);
    }
    return out;
}

} // namespace mimora::helper
