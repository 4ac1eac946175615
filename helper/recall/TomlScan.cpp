/*
 * Checks a TOML document's syntax without building its values, and records byte offsets so callers
 * can edit the text in place: each table's header span and body end, and each entry's whole line
 * and value. Scanner walks the bytes once with one cursor and a line counter. Every error throws a
 * Failure that run catches; run then clears the tables and reports the message with its line. A
 * [header] defined twice is an error, as is a key repeated in one table or inline table, while
 * [[array]] headers may repeat.
 */
#include "recall/TomlScan.h"

#include <QRegularExpression>
#include <set>

namespace mimora::helper {

namespace {

class Scanner {
public:
    // t_ is held by reference, so the array must outlive the scanner. A leading UTF-8 byte order
    // mark is stepped over.
    explicit Scanner(const QByteArray& t) : t_(t) {
        if (t_.startsWith("\xEF\xBB\xBF"))
            pos_ = 3; // a byte order mark is allowed before the first line
    }

    TomlScan run() {
        TomlScan out;
        // This first table has an empty path and collects the entries that come before any header.
        out.tables.push_back(TomlTable{});
        std::set<QStringList> defined; // tables made by a [header]
        try {
            while (!atEnd()) {
                skipBlanks();
                if (atEnd())
                    break;
                const char c = t_[pos_];
                // Each turn of the loop starts at a line's first non-blank byte and handles that
                // line as blank, comment, header or key/value entry.
                if (c == '\r' || c == '\n') {
                    newline();
                } else if (c == '#') {
                    comment();
                } else if (c == '[') {
                    // Taken before the bracket is consumed, so both the header span and the
                    // previous body's end include any blanks in front of the bracket.
                    const qsizetype lineStart = lineStartOf(pos_);
                    TomlTable table;
                    ++pos_;
                    table.arrayOfTables = peek('[');
                    if (table.arrayOfTables)
                        ++pos_;
                    skipBlanks();
                    table.path = key();
                    skipBlanks();
                    expect(']');
                    if (table.arrayOfTables)
                        expect(']');
                    endOfLine();
                    // Only plain tables go into `defined`; a [[name]] header adds one more element
                    // each time and may repeat.
                    if (!table.arrayOfTables && !defined.insert(table.path).second)
                        fail(QStringLiteral("table [%1] is defined twice").arg(table.path.join(QLatin1Char('.'))));
                    // The previous table's body runs up to this header's line, so comments and
                    // blank lines just above a header belong to the body before it.
                    out.tables.back().bodyEnd = lineStart;
                    // Ends after endOfLine, so the span includes the header's trailing comment and
                    // line break.
                    table.header = {lineStart, pos_};
                    out.tables.push_back(std::move(table));
                } else {
                    TomlEntry entry;
                    entry.line.begin = lineStartOf(pos_);
                    entry.key = key();
                    skipBlanks();
                    expect('=');
                    skipBlanks();
                    // The value span covers only the value's text: in `name = "x" # note` it is
                    // `"x"` with its quotes, not the key, the blanks or the comment.
                    entry.value.begin = pos_;
                    value();
                    entry.value.end = pos_;
                    endOfLine();
                    entry.line.end = pos_;
                    // Duplicates are looked for only among the current table's entries, comparing
                    // whole dotted paths.
                    for (const TomlEntry& e : out.tables.back().entries)
                        if (e.key == entry.key)
                            fail(QStringLiteral("key %1 is defined twice").arg(entry.key.join(QLatin1Char('.'))));
                    out.tables.back().entries.push_back(std::move(entry));
                }
            }
            out.tables.back().bodyEnd = t_.size();
            out.ok = true;
        } catch (const Failure& f) {
            out.ok = false;
            out.error = f.message;
            // line_ is 1-based and counts the line breaks consumed before the failure, so it names
            // the line where scanning stopped.
            out.errorLine = line_;
            out.tables.clear();
        }
        return out;
    }

private:
    struct Failure {
        QString message;
    };

    [[noreturn]] void fail(const QString& message) { throw Failure{message}; }

    bool atEnd() const { return pos_ >= t_.size(); }
    bool peek(char c) const { return !atEnd() && t_[pos_] == c; }
    bool peek(const char* s) const { return QByteArrayView(t_).sliced(pos_).startsWith(s); }

    void expect(char c) {
        if (!peek(c))
            fail(QStringLiteral("expected '%1'").arg(QLatin1Char(c)));
        ++pos_;
    }

    // Start of the line holding `at`. For "a=1\nb=2" and at 4, the last \n before it is at 3,
    // giving 4; with no earlier \n, lastIndexOf gives -1 and the start is 0.
    qsizetype lineStartOf(qsizetype at) const {
        const qsizetype nl = t_.lastIndexOf('\n', at - 1);
        return at == 0 ? 0 : nl + 1;
    }

    void skipBlanks() {
        while (peek(' ') || peek('\t'))
            ++pos_;
    }

    void newline() {
        if (peek("\r\n"))
            pos_ += 2;
        else if (peek('\n'))
            ++pos_;
        else
            fail(QStringLiteral("a lone carriage return"));
        ++line_;
    }

    // Stops before the line break so the caller's newline() counts it.
    void comment() {
        while (!atEnd() && t_[pos_] != '\n' && t_[pos_] != '\r') {
            const unsigned char c = static_cast<unsigned char>(t_[pos_]);
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                fail(QStringLiteral("a control character in a comment"));
            ++pos_;
        }
    }

    // After a value or header: blanks, perhaps a comment, then the line's end.
    void endOfLine() {
        skipBlanks();
        if (peek('#'))
            comment();
        // The end of the text also ends a line, so the last line needs no line break.
        if (atEnd())
            return;
        if (!peek('\n') && !peek('\r'))
            fail(QStringLiteral("unexpected text after a value"));
        newline();
    }

    // Blanks, line breaks and comments, as allowed between the items of an array.
    void skipSpaceInArray() {
        for (;;) {
            skipBlanks();
            if (peek('#'))
                comment();
            else if (peek('\n') || peek('\r'))
                newline();
            else
                return;
        }
    }

    // Bare keys are ASCII letters, digits, '_' and '-'; any other byte, non-ASCII included, needs
    // quotes.
    static bool isBare(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    }

    // Reads a possibly dotted key, with blanks allowed around each dot: `a . "b.c"` gives ["a",
    // "b.c"], the quoted dot staying inside its part.
    QStringList key() {
        QStringList parts;
        for (;;) {
            skipBlanks();
            if (peek('"')) {
                parts << basicString();
            } else if (peek('\'')) {
                parts << literalString();
            } else {
                const qsizetype start = pos_;
                while (!atEnd() && isBare(t_[pos_]))
                    ++pos_;
                if (pos_ == start)
                    fail(QStringLiteral("expected a key"));
                parts << QString::fromUtf8(t_.mid(start, pos_ - start));
            }
            skipBlanks();
            if (!peek('.'))
                return parts;
            ++pos_;
        }
    }

    void escape(QByteArray& out) {
        ++pos_; // the backslash
        if (atEnd())
            fail(QStringLiteral("an unfinished escape"));
        const char c = t_[pos_++];
        switch (c) {
        case 'b': out += '\b'; return;
        case 't': out += '\t'; return;
        case 'n': out += '\n'; return;
        case 'f': out += '\f'; return;
        case 'r': out += '\r'; return;
        case 'e': out += '\x1b'; return;
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case 'u':
        case 'U': {
            const int digits = c == 'u' ? 4 : 8;
            bool ok = false;
            // A slice shorter than `digits` at the end of the text could still parse, so the
            // length is checked too. Surrogates and values past 0x10FFFF are not scalar values and
            // are refused.
            const uint code = t_.mid(pos_, digits).toUInt(&ok, 16);
            if (!ok || pos_ + digits > t_.size() || (code >= 0xD800 && code <= 0xDFFF) ||
                code > 0x10FFFF)
                fail(QStringLiteral("a bad unicode escape"));
            pos_ += digits;
            const char32_t cp = code;
            out += QString::fromUcs4(&cp, 1).toUtf8();
            return;
        }
        default:
            fail(QStringLiteral("an unknown escape"));
        }
    }

    void checkChar(char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            fail(QStringLiteral("a control character in a string"));
    }

    // A single-line string between double quotes; escapes are decoded into bytes, and the bytes
    // become a QString at the closing quote.
    QString basicString() {
        ++pos_;
        QByteArray out;
        for (;;) {
            if (atEnd() || peek('\n') || peek('\r'))
                fail(QStringLiteral("an unterminated string"));
            if (peek('"')) {
                ++pos_;
                return QString::fromUtf8(out);
            }
            if (peek('\\')) {
                escape(out);
                continue;
            }
            checkChar(t_[pos_]);
            out += t_[pos_++];
        }
    }

    QString literalString() {
        ++pos_;
        const qsizetype start = pos_;
        for (;;) {
            if (atEnd() || peek('\n') || peek('\r'))
                fail(QStringLiteral("an unterminated string"));
            if (peek('\''))
                break;
            checkChar(t_[pos_]);
            ++pos_;
        }
        const QString s = QString::fromUtf8(t_.mid(start, pos_ - start));
        ++pos_;
        return s;
    }

    // Multi-line strings are only checked and stepped over, never decoded. Line breaks inside them
    // go through newline() so line_ stays right.
    void multiline(char quote) {
        pos_ += 3;
        const char closing[] = {quote, quote, quote, '\0'};
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("an unterminated multi-line string"));
            // The first run of three quotes closes the string; for `"""a"""""` the two extra
            // quotes are taken too, and the scan ends after the fifth.
            if (peek(closing)) {
                pos_ += 3;
                // Up to two quotes right before the closing three belong to the string.
                for (int i = 0; i < 2 && peek(quote); ++i)
                    ++pos_;
                return;
            }
            if (peek('\n') || peek('\r')) {
                newline();
                continue;
            }
            if (quote == '"' && peek('\\')) {
                ++pos_;
                // A line-ending backslash joins lines.
                qsizetype p = pos_;
                while (p < t_.size() && (t_[p] == ' ' || t_[p] == '\t'))
                    ++p;
                // Blanks after the backslash are skipped only when a line break follows. pos_ then
                // stands on the break, and the next turn counts it.
                if (p < t_.size() && (t_[p] == '\n' || t_[p] == '\r')) {
                    pos_ = p;
                    continue;
                }
                // Otherwise the cursor moves back onto the backslash so escape() checks the
                // sequence; the decoded bytes are not needed.
                --pos_;
                QByteArray ignored;
                escape(ignored);
                continue;
            }
            checkChar(t_[pos_]);
            ++pos_;
        }
    }

    // Trailing commas are allowed, since after a ',' the loop looks for ']' first. Item types are
    // not compared.
    void array() {
        ++pos_;
        for (;;) {
            skipSpaceInArray();
            if (peek(']')) {
                ++pos_;
                return;
            }
            value();
            skipSpaceInArray();
            if (peek(',')) {
                ++pos_;
                continue;
            }
            expect(']');
            return;
        }
    }

    // Inline tables stay on one line: only blanks are skipped between items, and a ',' must be
    // followed by another key, so `{a = 1,}` fails.
    void inlineTable() {
        ++pos_;
        skipBlanks();
        if (peek('}')) {
            ++pos_;
            return;
        }
        std::vector<QStringList> keys;
        for (;;) {
            skipBlanks();
            QStringList k = key();
            for (const QStringList& seen : keys)
                if (seen == k)
                    fail(QStringLiteral("key %1 is defined twice").arg(k.join(QLatin1Char('.'))));
            keys.push_back(std::move(k));
            skipBlanks();
            expect('=');
            skipBlanks();
            value();
            skipBlanks();
            if (peek(',')) {
                ++pos_;
                continue;
            }
            expect('}');
            return;
        }
    }

    // A bare value is read as one run of key characters, '+', '.' and ':'. The whole run must then
    // match one TOML form: boolean, inf/nan, integer in one of four bases, float, date, date-time
    // or time.
    void scalar() {
        const qsizetype start = pos_;
        const auto word = [this] {
            while (!atEnd()) {
                const char c = t_[pos_];
                if (isBare(c) || c == '+' || c == '.' || c == ':')
                    ++pos_;
                else
                    break;
            }
        };
        word();
        // A date and a time may be separated by one blank.
        static const QRegularExpression datePart(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        // `2020-01-02 07:32:00` is one value: when the run so far is a date and a blank is
        // followed by a digit, the time after the blank is read too.
        if (peek(' ') && pos_ + 1 < t_.size() && t_[pos_ + 1] >= '0' && t_[pos_ + 1] <= '9' &&
            datePart.match(QString::fromLatin1(t_.mid(start, pos_ - start))).hasMatch()) {
            ++pos_;
            word();
        }
        const QString s = QString::fromLatin1(t_.mid(start, pos_ - start));
        static const QRegularExpression valid(QStringLiteral(
            "^(?:true|false|[+-]?(?:inf|nan)"
            "|[+-]?(?:0|[1-9](?:_?\\d)*)"
            "|0x[0-9A-Fa-f](?:_?[0-9A-Fa-f])*|0o[0-7](?:_?[0-7])*|0b[01](?:_?[01])*"
            "|[+-]?(?:0|[1-9](?:_?\\d)*)(?:\\.\\d(?:_?\\d)*)?(?:[eE][+-]?\\d(?:_?\\d)*)?"
            "|\\d{4}-\\d{2}-\\d{2}(?:[Tt ]\\d{2}:\\d{2}:\\d{2}(?:\\.\\d+)?(?:[Zz]|[+-]\\d{2}:\\d{2})?)?"
            "|\\d{2}:\\d{2}:\\d{2}(?:\\.\\d+)?)$"));
        // An empty run means the value starts with a byte that no form begins with, such as '=' or
        // ','.
        if (s.isEmpty() || !valid.match(s).hasMatch())
            fail(QStringLiteral("a value that TOML does not know"));
    }

    void value() {
        if (atEnd())
            fail(QStringLiteral("a missing value"));
        // Triple quotes are tested before single ones; otherwise `"""` would read as an empty
        // string followed by a stray quote.
        if (peek("\"\"\""))
            multiline('"');
        else if (peek("'''"))
            multiline('\'');
        else if (peek('"'))
            basicString();
        else if (peek('\''))
            literalString();
        else if (peek('['))
            array();
        else if (peek('{'))
            inlineTable();
        else
            scalar();
    }

    const QByteArray& t_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

} // namespace

TomlScan scanToml(const QByteArray& text) {
    // TOML is UTF-8 by definition; anything else is not a document Codex could read.
    if (!text.isValidUtf8()) {
        TomlScan bad;
        bad.error = QStringLiteral("the file is not UTF-8 text");
        bad.errorLine = 1;
        return bad;
    }
    return Scanner(text).run();
}

} // namespace mimora::helper
