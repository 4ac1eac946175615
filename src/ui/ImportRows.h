#pragma once

#include "memory/ImportStatus.h"
#include "platform/Dialogs.h"
#include "platform/ProfileTexts.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace mimora {

// One row of the import screen. The Perplexity row only announces that its import is not
// available yet: it has no source and no buttons.
struct ImportSourceRow {
    bool comingSoon = false;
    QString source; // the id handed to the import queue
    QString label;
    QString instructions;
    QString iconName;
    QColor iconColor;
    std::optional<QString> autoImportPath; // offered when something exists there
    QString manualImportLabel;
};

// The rows, top to bottom; `home` is the user's home folder.
QList<ImportSourceRow> importSourceRows(const QString& home, const ProfileTexts& texts);

// The right-hand end of a row: the import's progress while it runs, otherwise its
// buttons, also after a result, so a wrong file can be corrected and another export added.
enum class ImportTrailing { autoAndManual, manual, queued, importing, done, error };
ImportTrailing importTrailing(const ImportStatus& status, bool autoImportPathExists);
// "autoAndManual", "manual", "queued", "importing", "done", "error".
QString importTrailingName(ImportTrailing trailing);

// The last import's result, shown under the row's head in full: "done", "error", or the
// empty text while there is none (or another import of the source is under way).
QString importResultKind(const ImportStatus& status);

// The file chooser for a source: its message and file types, and folders for the sources
// whose exports come as folders too.
FileRequest importFileRequest(const QString& source, const QString& label);

// Where the chooser opens: the Downloads folder, where browsers put exports, else home.
QString importStartFolder(const QString& home);

} // namespace mimora
