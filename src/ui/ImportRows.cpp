/*
 * Describes the import screen's sources and derives what each row shows from its import status.
 * importSourceRows builds the fixed rows. importTrailing, importTrailingName and importResultKind
 * turn an ImportStatus into the strings the row model exposes. importFileRequest and
 * importStartFolder shape the file chooser for one source. Only importStartFolder touches the file
 * system.
 */
#include "ImportRows.h"

#include "Theme.h"

#include <QFileInfo>

namespace mimora {

QList<ImportSourceRow> importSourceRows(const QString& home, const ProfileTexts& texts) {
    // Fills every field except comingSoon and autoImportPath. Labels are read as Latin-1, but the
    // manual label as UTF-8, because it ends in the "…" character.
    const auto row = [](const char* source, const char* label, const QString& instructions,
                        const char* icon, const char* color, const char* manual) {
        ImportSourceRow r;
        r.source = QString::fromLatin1(source);
        r.label = QString::fromLatin1(label);
        r.instructions = instructions;
        r.iconName = QString::fromLatin1(icon);
        r.iconColor = colorFromHex(QString::fromLatin1(color));
        r.manualImportLabel = QString::fromUtf8(manual);
        return r;
    };
    // Built by hand because it has no source id and no manual label. Its source stays empty, and
    // rowOf skips coming-soon rows anyway.
    ImportSourceRow perplexity;
    perplexity.comingSoon = true;
    perplexity.label = QStringLiteral("Perplexity");
    perplexity.instructions = texts.perplexityComingSoon;
    perplexity.iconName = QStringLiteral("bolt.fill");
    perplexity.iconColor = colorFromHex(QStringLiteral("20B2AA"));

    ImportSourceRow codex = row(
        "codex", "Codex",
        texts.codexInstructions,
        "terminal", "6E8FE2", "Choose ZIP…");
    // A hidden folder under home. Whether it exists is checked each time the row model reads its
    // trailing area, not here.
    codex.autoImportPath = home + QStringLiteral("/.codex");

    // The list order is the on-screen order, top to bottom.
    return {
        row("chatgpt", "ChatGPT",
            QStringLiteral("ChatGPT → Settings → Data Controls → Export data"), "bubble.left.fill",
            "10A37F", "Choose file…"),
        row("claude", "Claude",
            QStringLiteral(
                "claude.ai → Settings → Export data (ZIP, folder, or conversations.json)"),
            "sparkles", "D97757", "Choose file…"),
        row("gemini", "Gemini",
            texts.geminiImportHint,
            "star.fill", "C58FE5", "Choose file…"),
        perplexity,
        codex,
    };
}

// Done and error fall back to the buttons, like idle, so this never returns ImportTrailing::done
// or ImportTrailing::error. The result is shown separately through importResultKind.
ImportTrailing importTrailing(const ImportStatus& status, bool autoImportPathExists) {
    switch (status.kind) {
    case ImportStatus::Kind::idle:
        return autoImportPathExists ? ImportTrailing::autoAndManual : ImportTrailing::manual;
    case ImportStatus::Kind::queued:
        return ImportTrailing::queued;
    case ImportStatus::Kind::importing:
        return ImportTrailing::importing;
    case ImportStatus::Kind::done:
    case ImportStatus::Kind::error:
        return autoImportPathExists ? ImportTrailing::autoAndManual : ImportTrailing::manual;
    }
    // Reached only for a kind value outside the enumerators.
    return ImportTrailing::manual;
}

QString importResultKind(const ImportStatus& status) {
    if (status.kind == ImportStatus::Kind::done)
        return QStringLiteral("done");
    if (status.kind == ImportStatus::Kind::error)
        return QStringLiteral("error");
    return {};
}

QString importTrailingName(ImportTrailing trailing) {
    switch (trailing) {
    case ImportTrailing::autoAndManual:
        return QStringLiteral("autoAndManual");
    case ImportTrailing::manual:
        return QStringLiteral("manual");
    case ImportTrailing::queued:
        return QStringLiteral("queued");
    case ImportTrailing::importing:
        return QStringLiteral("importing");
    case ImportTrailing::done:
        return QStringLiteral("done");
    case ImportTrailing::error:
        return QStringLiteral("error");
    }
    return {};
}

// Only the four known sources also allow folders. Any other source takes the early return below,
// with JSON only and no folders.
FileRequest importFileRequest(const QString& source, const QString& label) {
    FileRequest request;
    request.prompt = QStringLiteral("Import");
    const QString json = QStringLiteral("json"), zip = QStringLiteral("zip");
    if (source == QLatin1String("chatgpt")) {
        request.message =
            QStringLiteral("Select your ChatGPT export folder, ZIP, or conversations JSON file");
        request.fileSuffixes = {json, zip};
    } else if (source == QLatin1String("claude")) {
        request.message =
            QStringLiteral("Select your Claude export ZIP, folder, or conversations JSON file");
        request.fileSuffixes = {json, zip};
    } else if (source == QLatin1String("gemini")) {
        request.message =
            QStringLiteral("Select your Gemini Takeout ZIP, folder, or MyActivity.json file");
        request.fileSuffixes = {json, zip};
    } else if (source == QLatin1String("codex")) {
        request.message = QStringLiteral(
            "Select your Codex ZIP or folder containing sessions / archived_sessions");
        // This source takes ZIP and JSONL, not plain JSON.
        request.fileSuffixes = {zip, QStringLiteral("jsonl")};
    } else {
        // For example, label "X" gives "Select your X export file".
        request.message = QStringLiteral("Select your ") + label + QStringLiteral(" export file");
        request.fileSuffixes = {json};
        return request;
    }
    request.chooseFolders = true;
    return request;
}

QString importStartFolder(const QString& home) {
    const QString downloads = home + QStringLiteral("/Downloads");
    // Falls back to home also when Downloads exists but is a file, not a folder.
    return QFileInfo(downloads).isDir() ? downloads : home;
}

} // namespace mimora
