/*
 * Turns the back-end import's printed text into a short status message, an error flag and the
 * number of conversations imported. Error words anywhere in the output take precedence over any
 * counts; otherwise importCount reads the counts from their labelled lines.
 */
#include "ImportOutput.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace mimora {

namespace {

// The first `count` user-perceived characters, so an accent or an emoji is never cut.
QString firstGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    // Each step moves past one grapheme; if the text ends before `count` of them, the whole text
    // is returned, and a count of 0 gives an empty string.
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++seen;
    }
    return text.left(end);
}

} // namespace

qint64 importCount(const QString& output, const QString& key) {
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (!line.contains(key))
            continue;
        // The text after the last colon: "Conversations imported: 12" gives " 12"; a line without
        // a colon is taken whole.
        QString piece = line.section(QLatin1Char(':'), -1);
        // Only blanks and tabs are trimmed, not other white space.
        static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
        piece.remove(edges);
        // A sign is allowed but digits must fill the rest, so "12 (new)" gives 0; only the first
        // line containing the key is tried.
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        if (!integer.match(piece).hasMatch())
            return 0;
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok);
        // toLongLong fails on values beyond qint64's range, and those count as 0.
        return ok ? value : 0;
    }
    return 0;
}

ImportOutcome parseImportOutput(const QString& output) {
    const QString lower = output.toLower();
    if (lower.contains(QLatin1String("import failed")) || lower.contains(QLatin1String("error:")) ||
        lower.contains(QLatin1String("traceback"))) {
        // The message is the first line mentioning failed or error in any case, which need not be
        // the line that set off the check; a bare traceback falls through to the fixed text.
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            const QString l = line.toLower();
            if (l.contains(QLatin1String("failed")) || l.contains(QLatin1String("error")))
                return {firstGraphemes(line, 60), true, 0};
        }
        return {QStringLiteral("Import failed — check the file format"), true, 0};
    }
    const qint64 imported = importCount(output, QStringLiteral("Conversations imported"));
    const qint64 skipped = importCount(output, QStringLiteral("Skipped (duplicates)"));
    const qint64 secrets = importCount(output, QStringLiteral("Secrets removed"));
    // The plural s is added only for counts other than 1: 3 imported and 1 secret give "3
    // conversations imported, 1 secret removed"; secrets are reported only when something was
    // imported.
    if (imported >= 1)
        return {QString::number(imported) + QStringLiteral(" conversation") +
                    (imported == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" imported") +
                    (secrets >= 1 ? QStringLiteral(", ") + QString::number(secrets) +
                                        QStringLiteral(" secret") +
                                        (secrets == 1 ? QString() : QStringLiteral("s")) +
                                        QStringLiteral(" removed")
                                  : QString()),
                false, imported};
    if (skipped >= 1)
        return {QStringLiteral("No new conversations"), false, imported};
    return {QStringLiteral("No conversations found"), false, imported};
}

} // namespace mimora
