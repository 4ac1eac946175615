#include "export/NoteText.h"

#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <optional>
#include <string_view>

namespace mimora::helper {

namespace {

constexpr int kDeepestHeading = 6;

bool isControl(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7f && c <= 0x9f);
}

bool needsCleaning(const QString& text) {
    for (const QChar c : text)
        if (isControl(c.unicode()) || c.isSurrogate())
            return true;
    return false;
}

bool isAsciiPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60) ||
           (u >= 0x7b && u <= 0x7e);
}

// What may stand before a '#' without making a tag of it: a word or an address it belongs
// to ("C#", "page#part", "/#/route"). Anything else (a line start, a blank, a bracket)
// lets Obsidian read "#word" as a tag.
bool keepsHashLiteral(QChar before) {
    static constexpr std::u16string_view kAddressMarks = u"/:&=?_-.%#";
    return before.isLetterOrNumber() || kAddressMarks.find(before.unicode()) != kAddressMarks.npos;
}

// Escapes wikilinks, embeds and tags in a paragraph's text; code spans stay as written.
QString escapeInline(QStringView s, bool escapeTrailingHashes) {
    QString out;
    out.reserve(s.size() + 8);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        if (c == u'\\' && i + 1 < n && isAsciiPunctuation(s[i + 1])) {
            out += s.mid(i, 2); // the writer's own escape
            i += 2;
            continue;
        }
        if (c == u'`') {
            qsizetype run = 1;
            while (i + run < n && s[i + run] == u'`')
                ++run;
            // A code span closes at the next run of exactly as many backticks.
            qsizetype close = -1;
            for (qsizetype j = i + run; j < n;) {
                if (s[j] != u'`') {
                    ++j;
                    continue;
                }
                qsizetype other = 1;
                while (j + other < n && s[j + other] == u'`')
                    ++other;
                if (other == run) {
                    close = j;
                    break;
                }
                j += other;
            }
            const qsizetype end = close < 0 ? i + run : close + run;
            out += s.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u'[' && ((i + 1 < n && s[i + 1] == u'[') || (i > 0 && s[i - 1] == u'['))) {
            out += QLatin1String("\\[");
            ++i;
            continue;
        }
        if (c == u'#') {
            qsizetype run = 1;
            while (i + run < n && s[i + run] == u'#')
                ++run;
            const bool atStart = i == 0 || !keepsHashLiteral(s[i - 1]);
            const bool tagFollows = i + run < n && !s[i + run].isSpace();
            const bool trailing = escapeTrailingHashes && i + run == n;
            for (qsizetype k = 0; k < run; ++k)
                out += (atStart && (tagFollows || trailing)) ? QLatin1String("\\#")
                                                             : QLatin1String("#");
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Columns of leading white space, a tab reaching the next multiple of four.
int indentOf(QStringView line) {
    int columns = 0;
    for (const QChar c : line) {
        if (c == u' ')
            ++columns;
        else if (c == u'\t')
            columns += 4 - columns % 4;
        else
            break;
    }
    return columns;
}

bool isBlank(QStringView line) {
    for (const QChar c : line)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

// Up to three blanks of indentation, as block markers allow; -1 when there are more.
qsizetype markerStart(QStringView line) {
    qsizetype i = 0;
    while (i < line.size() && i < 4 && line[i] == u' ')
        ++i;
    return i < 4 ? i : -1;
}

struct Fence {
    QChar mark;
    qsizetype length = 0;
};

std::optional<Fence> fenceOpening(QStringView line) {
    const qsizetype at = markerStart(line);
    if (at < 0 || at >= line.size() || (line[at] != u'`' && line[at] != u'~'))
        return std::nullopt;
    qsizetype run = 0;
    while (at + run < line.size() && line[at + run] == line[at])
        ++run;
    if (run < 3)
        return std::nullopt;
    // A backtick fence's info string holds no backtick (else it is inline code).
    if (line[at] == u'`' && line.mid(at + run).contains(u'`'))
        return std::nullopt;
    return Fence{line[at], run};
}

bool closesFence(QStringView line, const Fence& fence) {
    const qsizetype at = markerStart(line);
    if (at < 0)
        return false;
    qsizetype run = 0;
    while (at + run < line.size() && line[at + run] == fence.mark)
        ++run;
    return run >= fence.length && isBlank(line.mid(at + run));
}

// The heading level of an ATX heading line and where its text starts, or 0.
int atxLevel(QStringView line, qsizetype* textAt) {
    const qsizetype at = markerStart(line);
    if (at < 0)
        return 0;
    qsizetype run = 0;
    while (at + run < line.size() && line[at + run] == u'#')
        ++run;
    if (run < 1 || run > kDeepestHeading)
        return 0;
    if (at + run < line.size() && line[at + run] != u' ' && line[at + run] != u'\t')
        return 0;
    *textAt = at + run;
    return static_cast<int>(run);
}

// A line of only '=' or only '-' turns the paragraph line above it into a heading.
bool isSetextUnderline(QStringView line) {
    const qsizetype at = markerStart(line);
    if (at < 0 || at >= line.size() || (line[at] != u'=' && line[at] != u'-'))
        return false;
    qsizetype i = at;
    while (i < line.size() && line[i] == line[at])
        ++i;
    return isBlank(line.mid(i));
}

} // namespace

QString withoutControlCharacters(const QString& text) {
    if (!needsCleaning(text))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else if (isControl(c.unicode())) {
            continue;
        } else if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out;
}

QString markdownText(const QString& text, int belowLevel) {
    const QString clean = withoutControlCharacters(text);
    // Without these nothing below applies: no link, tag, heading, underline, fence or span.
    static constexpr std::u16string_view kMarks = u"[#`~=-";
    if (std::none_of(clean.begin(), clean.end(),
                     [](QChar c) { return kMarks.find(c.unicode()) != kMarks.npos; }))
        return clean;
    const QList<QStringView> lines = QStringView(clean).split(u'\n');
    QStringList out;
    out.reserve(lines.size() + 2);
    std::optional<Fence> fence;
    // Consecutive paragraph lines are escaped together: a code span may run over a line end.
    qsizetype paragraphFrom = -1;
    auto flushParagraph = [&](qsizetype to) {
        if (paragraphFrom < 0)
            return;
        QStringList block;
        for (qsizetype k = paragraphFrom; k < to; ++k)
            block << lines[k].toString();
        out << escapeInline(block.join(u'\n'), false);
        paragraphFrom = -1;
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        if (fence) {
            out << line.toString();
            if (closesFence(line, *fence))
                fence.reset();
            continue;
        }
        const bool inParagraph = paragraphFrom >= 0;
        if (const auto opening = fenceOpening(line)) {
            flushParagraph(i);
            out << line.toString();
            fence = opening;
            continue;
        }
        if (isBlank(line)) {
            flushParagraph(i);
            out << line.toString();
            continue;
        }
        if (!inParagraph && indentOf(line) >= 4) {
            out << line.toString(); // an indented code block
            continue;
        }
        qsizetype textAt = 0;
        if (const int level = atxLevel(line, &textAt)) {
            flushParagraph(i);
            out << QString(std::min(level + belowLevel, kDeepestHeading), u'#') +
                       escapeInline(line.mid(textAt), true);
            continue;
        }
        if (inParagraph && isSetextUnderline(line)) {
            // Set apart from the paragraph: a rule, or a line of '=' of its own.
            flushParagraph(i);
            out << QString();
            paragraphFrom = line.trimmed().startsWith(u'=') ? i : -1;
            if (paragraphFrom < 0)
                out << line.toString();
            continue;
        }
        if (!inParagraph)
            paragraphFrom = i;
    }
    flushParagraph(lines.size());
    if (fence)
        out << QString(fence->length, fence->mark);
    return out.join(u'\n');
}

QString inlineText(const QString& text) {
    return escapeInline(withoutControlCharacters(text).simplified(), true);
}

QString propertyText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!out.isEmpty() && (c == u'[' || c == u']') && out.back() == c)
            out += QChar(0x2060);
        out += c;
    }
    return out;
}

} // namespace mimora::helper
