#include "export/NoteNames.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <string_view>

namespace mimora::helper {

namespace {

// Refused by Windows file systems (and ':' by macOS's Finder, '/' everywhere), or
// breaking Obsidian's [[links]]: '#', '^', '[', ']', '|'.
bool isUnsafe(QChar c) {
    static constexpr std::u16string_view kUnsafe = u"/\\:*?\"<>|#^[]";
    return c.unicode() < 0x20 || c.unicode() == 0x7f || kUnsafe.find(c.unicode()) != kUnsafe.npos;
}

// Windows takes a name for a device when the part before its first dot, without the
// blanks at its end, is a device name: "aux.md note.md" is the device AUX. The serial and
// printer ports go from 0 to 9, and the superscript digits count as digits.
qsizetype deviceNameEnd(const QString& stem) {
    qsizetype end = stem.indexOf(QLatin1Char('.'));
    if (end < 0)
        end = stem.size();
    while (end > 0 && stem[end - 1].isSpace())
        --end;
    return end;
}

bool isReservedOnWindows(const QString& stem) {
    static const QStringList kDevices = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                         QStringLiteral("AUX"), QStringLiteral("NUL"),
                                         QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    const QString base = stem.left(deviceNameEnd(stem)).toUpper();
    if (kDevices.contains(base))
        return true;
    static constexpr std::u16string_view kPortDigits = u"0123456789\u00b9\u00b2\u00b3";
    return base.size() == 4 &&
           (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) &&
           kPortDigits.find(base[3].unicode()) != kPortDigits.npos;
}

// Cuts at a grapheme boundary so that no accent or emoji is split from its base.
QString boundedByBytes(const QString& text, qsizetype maxBytes) {
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype keep = 0;
    qsizetype bytes = 0;
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        const qsizetype size = text.mid(start, end - start).toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        keep = end;
        start = end;
    }
    return text.left(keep);
}

QString trimmedForFileSystems(QString s) {
    // Leading dots hide a file; trailing dots and blanks are dropped by Windows, which
    // would make two different names one file there.
    qsizetype from = 0;
    while (from < s.size() && (s[from] == QLatin1Char('.') || s[from].isSpace()))
        ++from;
    qsizetype to = s.size();
    while (to > from && (s[to - 1] == QLatin1Char('.') || s[to - 1].isSpace()))
        --to;
    return s.mid(from, to - from);
}

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString safeFileStem(const QString& title) {
    const QString nfc = isAscii(title) ? title : title.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(nfc.size());
    bool pendingSpace = false;
    for (const QChar c : nfc) {
        if (isUnsafe(c) || c.isSpace()) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        // Invisible format characters (zero-width space, bidi overrides) make names that
        // look alike or read backwards; the two joiners are part of emoji and scripts.
        if (c.category() == QChar::Other_Format && c.unicode() != 0x200c && c.unicode() != 0x200d)
            continue;
        if (pendingSpace)
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    // The device name is made a plain word before the cut, so that the cut keeps the limit.
    out = trimmedForFileSystems(out);
    if (isReservedOnWindows(out))
        out.insert(deviceNameEnd(out), QStringLiteral(" note"));
    out = trimmedForFileSystems(boundedByBytes(out, kMaxStemBytes));
    return out.isEmpty() || isReservedOnWindows(out) ? QStringLiteral("Untitled") : out;
}

QString disambiguatedStem(const QString& stem, const QString& key, int attempt) {
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(6));
    const QString suffix = attempt <= 1 ? QStringLiteral(" (%1)").arg(tag)
                                        : QStringLiteral(" (%1 %2)").arg(tag).arg(attempt);
    // The limit holds with the suffix: the title gives way.
    const QString cut =
        trimmedForFileSystems(boundedByBytes(stem, kMaxStemBytes - suffix.toUtf8().size()));
    return (cut.isEmpty() ? QStringLiteral("Untitled") : cut) + suffix;
}

QString appFolderName(const QString& sourceApp) {
    static const std::pair<const char*, const char*> kApps[] = {
        {"claude", "Claude"}, {"chatgpt", "ChatGPT"},       {"codex", "Codex"},
        {"gemini", "Gemini"}, {"perplexity", "Perplexity"}, {"claude-code", "Claude Code"},
    };
    for (const auto& [id, name] : kApps)
        if (sourceApp == QLatin1String(id))
            return QLatin1String(name);
    // One folder for whatever else arrives: a source id is outside input, and folders
    // named after it could shadow one another on a case-insensitive file system.
    return QStringLiteral("Other");
}

QString nameKey(const QString& name) {
    // Most names are plain ASCII, which needs neither normalisation nor full case folding;
    // the export compares tens of thousands of them on every run.
    if (!isAscii(name))
        return name.normalized(QString::NormalizationForm_C).toCaseFolded();
    QString key = name;
    for (QChar& c : key)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return key;
}

} // namespace mimora::helper
