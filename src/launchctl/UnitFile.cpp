/*
 * Reads a systemd service unit into a ServiceUnit. parseServiceUnit first joins continued lines,
 * then walks the sections. Rate-limit keys are taken from [Unit] or [Service], and every other key
 * from [Service] only. Values pass through resolveSpecifiers for % codes, through splitWords for
 * systemd quoting and escapes, and through parseTimeSpanMs for durations. ExecStart= is split
 * last, after every Environment= line, so its $ references see the unit's whole environment laid
 * over the inherited one.
 */
#include "UnitFile.h"

#include <QFile>
#include <QRegularExpression>

namespace mimora::launchctl {

namespace {

bool isNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isSpecifier(QChar code) {
    // An unknown code such as %z is not a specifier and stays in the text as written.
    return QStringLiteral("htSECuUnNT%").contains(code);
}

QString specifier(QChar code, const UnitSpecifiers& s) {
    switch (code.unicode()) {
    case 'h':
        return s.home;
    case 't':
        return s.runtimeDir;
    case 'S':
        return s.stateDir;
    case 'E':
        return s.configDir;
    case 'C':
        return s.cacheDir;
    case 'u':
        return s.userName;
    case 'U':
        return QString::number(s.uid);
    case 'n':
        return s.unitName;
    case 'N':
        // %N drops the last dot-suffix: "ai.x.service" -> "ai.x".
        return QString(s.unitName).remove(QRegularExpression(QStringLiteral("\\.[^.]*$")));
    case 'T':
        // %T is always /tmp and is not read from the environment.
        return QStringLiteral("/tmp");
    case '%':
        return QStringLiteral("%");
    default:
        return {};
    }
}

// Replaces % specifiers only; for values that are not split into words.
QString resolveSpecifiers(const QString& text, const UnitSpecifiers& s) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A '%' at the end of the text or before a non-code is copied as is, and "%%" becomes "%".
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && isSpecifier(text[i + 1])) {
            out += specifier(text[i + 1], s);
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// systemd's word splitting, shared by ExecStart= and Environment=.
std::optional<QStringList> splitWords(const QString& value, const UnitSpecifiers& s,
                                      const QMap<QString, QString>* environment) {
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = value[i];
        // Outside quotes, whitespace ends a word, and a run of whitespace makes no empty words.
        if (quote.isNull() && c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        // Only the quote character that opened a quotation closes it, so an apostrophe inside
        // double quotes is kept. Setting inWord lets a pair of quotes with nothing between them
        // make an empty word.
        if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && (quote.isNull() || quote == c)) {
            quote = quote.isNull() ? c : QChar();
            inWord = true;
            continue;
        }
        // Escapes apply inside quotes too. A lone trailing backslash falls through and is kept.
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar e = value[++i];
            inWord = true;
            switch (e.unicode()) {
            case 'n':
                word += QLatin1Char('\n');
                break;
            case 't':
                word += QLatin1Char('\t');
                break;
            case 's':
                word += QLatin1Char(' ');
                break;
            case 'x': {
                bool ok = false;
                const int code = value.mid(i + 1, 2).toInt(&ok, 16);
                // Two characters must follow the 'x': "\x41" -> 'A', and both are skipped.
                // Otherwise only the 'x' is kept.
                if (ok && i + 2 < n) {
                    word += QChar(code);
                    i += 2;
                } else {
                    word += e;
                }
                break;
            }
            default:
                word += e;
            }
            continue;
        }
        // Specifiers are resolved inside quotes as well.
        if (c == QLatin1Char('%') && i + 1 < n) {
            const QChar code = value[i + 1];
            if (isSpecifier(code)) {
                word += specifier(code, s);
                inWord = true;
                ++i;
                continue;
            }
        }
        // Dollar forms are handled only when an environment is passed. Environment= lines and
        // ':'-prefixed commands pass none, so '$' stays literal there.
        if (environment && c == QLatin1Char('$') && i + 1 < n) {
            const QChar next = value[i + 1];
            if (next == QLatin1Char('$')) {
                word += QLatin1Char('$');
                inWord = true;
                ++i;
                continue;
            }
            if (next == QLatin1Char('{')) {
                // "${HOME}" is replaced by HOME's value, or by nothing when it is unset, within
                // the current word. Without a closing brace the '$' is kept as text.
                const qsizetype close = value.indexOf(QLatin1Char('}'), i + 2);
                if (close > 0) {
                    word += environment->value(value.mid(i + 2, close - i - 2));
                    inWord = true;
                    i = close;
                    continue;
                }
            }
            // $NAME standing alone becomes as many words as its value holds.
            if (!inWord && quote.isNull() && isNameStart(next)) {
                qsizetype end = i + 1;
                while (end < n && isNameChar(value[end]))
                    ++end;
                if (end == n || value[end].isSpace()) {
                    words << environment->value(value.mid(i + 1, end - i - 1))
                                 .split(QRegularExpression(QStringLiteral("\\s+")),
                                        Qt::SkipEmptyParts);
                    i = end - 1;
                    continue;
                }
            }
        }
        word += c;
        inWord = true;
    }
    // An unclosed quote fails the whole value.
    if (!quote.isNull())
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

} // namespace

QStringList splitExecStart(const QString& value, const UnitSpecifiers& specifiers,
                           const QMap<QString, QString>& environment) {
    QString rest = value.trimmed();
    QString prefixes;
    // Any mix of the prefix characters is stripped, but only ':' and '@' change anything here.
    while (!rest.isEmpty() && QStringLiteral("@-:+!").contains(rest.front())) {
        prefixes += rest.front();
        rest.remove(0, 1);
    }
    // ':' asks for the command line without variable expansion.
    const bool expand = !prefixes.contains(QLatin1Char(':'));
    std::optional<QStringList> words =
        splitWords(rest, specifiers, expand ? &environment : nullptr);
    // An empty or badly quoted line gives an empty command, which callers treat as having no
    // ExecStart=.
    if (!words || words->isEmpty())
        return {};
    // '@' puts a separate argv[0] second; a child started by path cannot carry one.
    if (prefixes.contains(QLatin1Char('@')) && words->size() >= 2)
        words->removeAt(1);
    return *words;
}

std::optional<qint64> parseTimeSpanMs(const QString& text) {
    // Each match is one number with an optional unit, and whitespace is allowed between parts.
    static const QRegularExpression part(QStringLiteral("\\s*(\\d+(?:\\.\\d+)?)\\s*([a-z]*)"));
    static const QMap<QString, double> unitMs = {{QString(), 1000.0},
                                                 {QStringLiteral("s"), 1000.0},
                                                 {QStringLiteral("sec"), 1000.0},
                                                 {QStringLiteral("second"), 1000.0},
                                                 {QStringLiteral("seconds"), 1000.0},
                                                 {QStringLiteral("ms"), 1.0},
                                                 {QStringLiteral("msec"), 1.0},
                                                 {QStringLiteral("m"), 60000.0},
                                                 {QStringLiteral("min"), 60000.0},
                                                 {QStringLiteral("minute"), 60000.0},
                                                 {QStringLiteral("minutes"), 60000.0},
                                                 {QStringLiteral("h"), 3600000.0},
                                                 {QStringLiteral("hr"), 3600000.0},
                                                 {QStringLiteral("hour"), 3600000.0},
                                                 {QStringLiteral("hours"), 3600000.0}};
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    double total = 0;
    qsizetype pos = 0;
    // The parts are summed: "1min 30s" -> 90000, and a bare "2.5" -> 2500, since plain numbers are
    // seconds. An unknown unit such as "1d", or any leftover text, makes the whole value none.
    while (pos < t.size()) {
        const QRegularExpressionMatch m = part.match(t, pos, QRegularExpression::NormalMatch,
                                                     QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch() || !unitMs.contains(m.captured(2)))
            return std::nullopt;
        total += m.captured(1).toDouble() * unitMs.value(m.captured(2));
        pos = m.capturedEnd();
    }
    // Fractions of a millisecond are truncated.
    return static_cast<qint64>(total);
}

ServiceUnit parseServiceUnit(const QString& text, const UnitSpecifiers& specifiers,
                             const QMap<QString, QString>& inherited) {
    // Join continued lines first: a trailing backslash carries a value onto the next line.
    QStringList lines;
    QString pending;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        QString line = raw;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Comment lines are dropped only outside a continuation.
        if (pending.isEmpty() &&
            (trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';'))))
            continue;
        if (trimmed.endsWith(QLatin1Char('\\'))) {
            // The backslash becomes a space, so "a \" followed by "b" joins to "a  b".
            pending += trimmed.chopped(1) + QLatin1Char(' ');
            continue;
        }
        lines << pending + trimmed;
        pending.clear();
    }
    // A file that ends inside a continuation keeps its last pending text.
    if (!pending.isEmpty())
        lines << pending;

    ServiceUnit unit;
    QString execStart;
    bool inService = false;
    bool inUnit = false;
    for (const QString& line : std::as_const(lines)) {
        // Any header switches sections, and keys under an unknown section are ignored.
        if (line.startsWith(QLatin1Char('['))) {
            inService = line == QStringLiteral("[Service]");
            inUnit = line == QStringLiteral("[Unit]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines with no key before the '=', or with no '=', are skipped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // The rate limit lives in [Unit]; older units still carry it in [Service].
        if ((inUnit || inService) && (key == QStringLiteral("StartLimitIntervalSec") ||
                                      key == QStringLiteral("StartLimitInterval"))) {
            // A span that does not parse leaves the earlier setting in place.
            if (const std::optional<qint64> ms = parseTimeSpanMs(value))
                unit.startLimitIntervalMs = *ms;
            continue;
        }
        if ((inUnit || inService) && key == QStringLiteral("StartLimitBurst")) {
            bool ok = false;
            const int burst = value.toInt(&ok);
            // Negative or non-numeric burst values are ignored.
            if (ok && burst >= 0)
                unit.startLimitBurst = burst;
            continue;
        }
        if (!inService)
            continue;
        if (key == QStringLiteral("Restart")) {
            static const QStringList known = {
                QStringLiteral("no"),         QStringLiteral("always"),
                QStringLiteral("on-success"), QStringLiteral("on-failure"),
                QStringLiteral("on-abnormal"), QStringLiteral("on-abort"),
                QStringLiteral("on-watchdog")};
            // systemd ignores a word it does not know and keeps the earlier setting.
            if (value.isEmpty())
                unit.restart = QStringLiteral("no");
            else if (known.contains(value))
                unit.restart = value;
        } else if (key == QStringLiteral("RestartSec")) {
            // The delay is capped at one hour: "2h" -> 3600000.
            if (const std::optional<qint64> ms = parseTimeSpanMs(value))
                unit.restartDelayMs = static_cast<int>(qMin<qint64>(*ms, 3600000));
        } else if (key == QStringLiteral("ExecStart")) {
            execStart = value; // an empty assignment clears earlier ones
        } else if (key == QStringLiteral("Environment")) {
            if (value.isEmpty()) {
                unit.environment.clear();
                continue;
            }
            // Specifiers are resolved but no $ expansion is done. An unclosed quote drops the
            // whole line. "A=1 B" sets only A, and later assignments override earlier ones.
            for (const QString& assignment :
                 splitWords(value, specifiers, nullptr).value_or(QStringList())) {
                const qsizetype at = assignment.indexOf(QLatin1Char('='));
                if (at > 0)
                    unit.environment.insert(assignment.left(at), assignment.mid(at + 1));
            }
        } else if (key == QStringLiteral("WorkingDirectory")) {
            QString dir = resolveSpecifiers(value, specifiers);
            // A leading '-' is dropped, and "~" alone means the home folder.
            if (dir.startsWith(QLatin1Char('-')))
                dir.remove(0, 1);
            if (dir == QStringLiteral("~"))
                dir = specifiers.home;
            unit.workingDirectory = dir;
        } else if (key == QStringLiteral("StandardOutput")) {
            unit.standardOutput = resolveSpecifiers(value, specifiers);
        } else if (key == QStringLiteral("StandardError")) {
            unit.standardError = resolveSpecifiers(value, specifiers);
        } else if (key == QStringLiteral("TimeoutStopSec") || key == QStringLiteral("TimeoutSec")) {
            if (const std::optional<qint64> ms = parseTimeSpanMs(value))
                unit.stopTimeoutMs = static_cast<int>(qMin<qint64>(*ms, 3600000));
        }
    }
    // The unit's own entries override inherited ones of the same name.
    QMap<QString, QString> environment = inherited;
    environment.insert(unit.environment);
    unit.command = splitExecStart(execStart, specifiers, environment);
    return unit;
}

std::optional<ServiceUnit> readServiceUnit(const QString& path, const UnitSpecifiers& specifiers,
                                           const QMap<QString, QString>& inherited) {
    QFile file(path);
    // Returns none when the file cannot be opened, and reads at most 1 MiB.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseServiceUnit(QString::fromUtf8(file.read(1024 * 1024)), specifiers, inherited);
}

} // namespace mimora::launchctl
