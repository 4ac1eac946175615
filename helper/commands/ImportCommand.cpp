#include "commands/ImportCommand.h"

#include "common/IsoTime.h"
#include "common/Paths.h"
#include "import/Importer.h"
#include "platform/Profile.h"
#include "store/Backups.h"
#include "store/Store.h"

#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace mimora::helper {

namespace {

// Another import (or the daemon's backup) may hold the write lock for a batch; waiting
// this long for it is better than failing a run the user started.
constexpr int kImportBusyTimeoutMs = 60000;

// Room for a whole batch of changed pages. With SQLite's small default cache a batch
// spills pages into the log mid-transaction and rewrites them there again and again:
// several times the database's size written for one import.
constexpr const char* kImportCachePragma = "PRAGMA cache_size = -65536"; // 64 MB

// Statements that change many pages inside a larger transaction (the index step at the
// end of a batch) keep a journal of their own for a statement-level rollback. Past 64 KB
// SQLite moves it into a temporary file, two small writes per page: that was most of an
// import's system calls. In memory it costs at most the pages one statement changes.
constexpr const char* kImportTempPragma = "PRAGMA temp_store = MEMORY";

// The import's own checkpoint interval, in pages (128 MB of 16 KB pages). At SQLite's
// 1,000 nearly every batch ended in a checkpoint, and the pages that every batch changes
// again (index pages, the full-text index's segments before they are merged) were copied
// into the database file once per batch; one checkpoint now serves several batches.
constexpr const char* kImportCheckpointPragma = "PRAGMA wal_autocheckpoint = 8192";

// How long the closing checkpoint waits for readers (the daemon's queries are short); the
// log left behind when it gives up is checkpointed later like any other.
constexpr int kClosingCheckpointWaitMs = 2000;

// A progress line on standard error, rewritten in place at most once a second, and only
// for a person watching a terminal.
class ProgressLine {
public:
    ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() {
        if (shown_)
            std::fputs("\n", stderr);
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(const ImportProgress& p) {
        if (!enabled_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::seconds(1))
            return;
        last_ = now;
        shown_ = true;
        std::fprintf(stderr, "\rRead %llu MB, %lld conversations…",
                     static_cast<unsigned long long>(p.bytesRead >> 20),
                     static_cast<long long>(p.conversations));
        std::fflush(stderr);
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

} // namespace

CommandResult importCommand(const QStringList& args, const Profile& profile) {
    if (args.size() != 3 || args[2].isEmpty())
        return {kExitUsage, {}, "error: usage: import chatgpt|claude|gemini|codex PATH\n"};
    if (!isImportSource(args[1]))
        return {kExitUsage, {},
                "error: unknown source " + args[1].toUtf8() +
                    " (expected chatgpt, claude, gemini or codex)\n"};

    QString folderError;
    if (!ensurePrivateFolder(profile.dataFolder, &folderError))
        return {kExitFailed, {}, "error: " + folderError.toUtf8() + '\n'};
    Store store(databasePathOf(profile));
    sqlite3_busy_timeout(store.db().handle(), kImportBusyTimeoutMs);
    store.db().exec(kImportCachePragma);
    store.db().exec(kImportTempPragma);
    store.db().exec(kImportCheckpointPragma);

    ImportReport report;
    {
        ProgressLine progress;
        report = importExport(args[1], args[2], store,
                              [&progress](const ImportProgress& p) { progress.update(p); });
    }
    if (!report.fatal.empty())
        return {kExitFailed, {},
                "error: " + QByteArray::fromStdString(safeReportLine(report.fatal)) + '\n'};

    QByteArray out = report.text();
    if (report.imported > 0) {
        // Every batch indexed its messages before it was committed.
        store.setSetting(kLastIndexedKey, QString::number(nowSeconds()));
        // Back to a small log: the backup then reads the database file alone, and no
        // large log file stays beside the memory. Everything is committed already, so a
        // checkpoint that cannot finish is no failure of the import.
        sqlite3_busy_timeout(store.db().handle(), kClosingCheckpointWaitMs);
        try {
            store.db().query("PRAGMA wal_checkpoint(TRUNCATE)").run();
        } catch (const SqliteError&) {
        }
        const std::atomic<bool> noStop{false};
        const AutomaticBackup backup = takeAutomaticBackup(
            databasePathOf(profile), backupsFolderOf(profile), nowMillis(), noStop);
        if (backup.outcome == AutomaticBackup::Outcome::Failed)
            out += "Backup after import not taken: " +
                   QByteArray::fromStdString(safeReportLine(backup.error.toStdString())) + '\n';
    }
    return {kExitOk, out, {}};
}

} // namespace mimora::helper
