#include "recall/Snippet.h"

#include "store/WordTokens.h"

#include <QJsonValue>
#include <algorithm>
#include <string>

namespace mimora::helper {

namespace {

constexpr qsizetype kSnippetContext = 60; // code units either side of the first match
constexpr qsizetype kUnmatchedLength = kSnippetContext * 2;

std::u16string_view utf16(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}

struct Word {
    std::vector<WordToken> tokens; // whole and start, as the word index splits the word
    QString text;                  // inside
    WordMatch match;
};

// Where the typed start `want` of the word `token` ends in `text`: after the fewest
// characters (and the marks on the last of them) that fold to something starting so.
qsizetype startEnd(const QString& text, const WordToken& token, const std::string& want) {
    for (qsizetype end = token.start + 1; end < token.end; ++end) {
        if (text.at(end).isLowSurrogate() || QChar::isMark(text.at(end).unicode()))
            continue;
        const std::vector<WordToken> part =
            wordTokens(utf16(text).substr(static_cast<size_t>(token.start), static_cast<size_t>(end - token.start)),
                       TokenUse::query);
        if (part.size() == 1 && part.front().text.compare(0, want.size(), want) == 0)
            return end;
    }
    return token.end;
}

// Where the tokens of `word` stand in a row from `tokens[k]` on, or -1: each equal, the
// last one's start only for a word being typed (and then only that start is marked).
qsizetype matchAt(const QString& text, const std::vector<WordToken>& tokens, size_t k, const Word& word) {
    if (word.tokens.empty() || k + word.tokens.size() > tokens.size())
        return -1;
    for (size_t j = 0; j < word.tokens.size(); ++j) {
        const std::string& have = tokens[k + j].text;
        const std::string& want = word.tokens[j].text;
        const bool last = j + 1 == word.tokens.size();
        if (last && word.match == WordMatch::start ? have.compare(0, want.size(), want) != 0 : have != want)
            return -1;
    }
    const WordToken& last = tokens[k + word.tokens.size() - 1];
    return word.match == WordMatch::start ? startEnd(text, last, word.tokens.back().text) : last.end;
}

// Every match in [from, to) of `text`, unordered; with `firstOnly`, stops at the first
// word that holds one (inside matches are all looked for anyway: each is one search).
// `tokens` are the text's words as the index splits them; a word the window cuts into is
// not a word here.
QList<TextRange> matchesIn(const QString& text, const std::vector<WordToken>& tokens, qsizetype from,
                           qsizetype to, const QList<Word>& words, bool firstOnly) {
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
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].start < from)
            continue;
        if (tokens[k].end > to)
            break;
        qsizetype longest = -1;
        for (const Word& w : words)
            if (w.match != WordMatch::inside)
                longest = std::max(longest, matchAt(text, tokens, k, w));
        if (longest > tokens[k].start && longest <= to) {
            found.append({tokens[k].start, longest - tokens[k].start});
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
    bool byWord = false;
    for (const SnippetWord& w : snippetWords) {
        Word word{{}, w.word, w.match};
        if (w.match != WordMatch::inside)
            word.tokens = wordTokens(utf16(w.word), TokenUse::query);
        if (w.match == WordMatch::inside ? !w.word.isEmpty() : !word.tokens.empty())
            words.append(word);
        byWord = byWord || !word.tokens.empty();
    }
    const std::vector<WordToken> tokens = byWord ? wordTokens(utf16(text), TokenUse::query)
                                                 : std::vector<WordToken>{};
    const QList<TextRange> first = merged(matchesIn(text, tokens, 0, text.size(), words, true));

    qsizetype from = 0;
    qsizetype to = wholeCharacterEnd(text, std::min(text.size(), kUnmatchedLength));
    QList<TextRange> inWindow;
    if (!first.isEmpty()) {
        const TextRange& hit = first.first();
        from = wholeCharacterStart(text, std::max<qsizetype>(0, hit.start - kSnippetContext));
        to = wholeCharacterEnd(text, std::min(text.size(), hit.start + hit.length + kSnippetContext));
        inWindow = merged(matchesIn(text, tokens, from, to, words, false));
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
