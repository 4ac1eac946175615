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

// The right-hand end of a row: buttons while nothing was asked for, then the import's
// progress, then its result for the rest of the run.
enum class ImportTrailing { autoAndManual, manual, queued, importing, done, error };
ImportTrailing importTrailing(const ImportStatus& status, bool autoImportPathExists);
// "autoAndManual", "manual", "queued", "importing", "done", "error".
QString importTrailingName(ImportTrailing trailing);

// The file chooser for a source: its message and file types, and folders for the sources
// whose exports come as folders too.
FileRequest importFileRequest(const QString& source, const QString& label);

// Where the chooser opens: the Downloads folder, where browsers put exports, else home.
QString importStartFolder(const QString& home);

} // namespace mimora
