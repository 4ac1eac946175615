/*
 * Imports a chat export of one named source into the store. importExport sets up an ExportWalker
 * over the path and a BatchWriter, then one of four source functions walks the export, turns each
 * wanted file into conversations and adds them to the writer. ChatGPT, Claude and Gemini exports
 * are JSON arrays that ArrayImport cuts into elements; Codex sessions are JSON lines split by
 * forEachLine. Each source function calls flush() before settling the report, because the writer
 * thread adds its counts to that report and any storage failure is rethrown from flush. The run is
 * marked fatal when nothing of the expected source was found.
 */
#include "import/Importer.h"

#include "import/ExportWalker.h"
#include "privacy/MaskSetting.h"
#include "privacy/SecretMasker.h"
#include "sources/ChatGptReader.h"
#include "sources/ClaudeReader.h"
#include "sources/CodexReader.h"
#include "sources/GeminiReader.h"
#include "sources/JsonArrayScanner.h"
#include "sources/SourceSniffer.h"
#include "sources/SourceText.h"
#include "store/Store.h"

#include <QDir>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <strings.h>
#include <thread>
#include <utility>

namespace mimora::helper {

namespace {

using sources::ByteSource;
using sources::Conversation;
using sources::JsonArrayScanner;
using sources::ReadOutcome;

// A batch is committed at whichever limit comes first: few enough conversations that a
// kill loses little work in flight, and short enough that another writer waits briefly.
constexpr std::size_t kBatchConversations = 500;
// This limit is 8 MiB of message text. For example, 500 short conversations commit on the count,
// while a few very large ones commit on size.
constexpr std::size_t kBatchBytes = std::size_t{8} << 20;

// Tests the suffix without regard to case.
bool endsWithNoCase(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Stores conversations in batches, one transaction each, and counts what they changed.
// The batches are written on a thread of their own while the next one is read: reading
// and SQLite's work overlap, and at most one batch waits in memory beside the one being
// written. The store is used only by that thread until flush() returns.
class BatchWriter {
public:
    // Keeps references to the store, the report, the progress callback and the walker, so all of
    // them must outlive the writer; importExport keeps them on its stack.
    BatchWriter(Store& store, ImportReport& report,
                const std::function<void(const ImportProgress&)>& progress,
                const ExportWalker& walker, bool maskSecrets)
        : store_(store), report_(report), progress_(progress), walker_(walker),
          maskSecrets_(maskSecrets) {}

    // Sets quit_ and wakes the thread. run() returns only when no batch is busy, so a batch
    // already handed over is still stored before the join.
    ~BatchWriter() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // A conversation without messages is counted as empty and is never stored.
    void add(Conversation c) {
        if (c.messages.empty()) {
            ++report_.empty;
            return;
        }
        // Masked here, on the reading thread, while the writer stores the batch before:
        // a re-import then meets the same masked text it stored the first time.
        if (maskSecrets_)
            privacy::maskSecrets(c);
        // Only message text counts toward the byte limit.
        for (const auto& m : c.messages)
            pendingBytes_ += m.text.size();
        pending_.push_back(std::move(c));
        ++seen_;
        // The batch goes to the writer thread at whichever limit is reached first.
        if (pending_.size() >= kBatchConversations || pendingBytes_ >= kBatchBytes)
            handOver();
        // Progress is reported after every added conversation. It counts conversations taken in,
        // including ones still pending and not yet stored.
        if (progress_)
            progress_({walker_.bytesRead(), seen_});
    }

    // Writes what is pending and waits until every batch is stored; rethrows what
    // failed on the way.
    void flush() {
        // handOver returns at once when nothing is pending, so the wait below is what catches a
        // batch that is still being written.
        handOver();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        rethrowFailure(lock);
    }

private:
    // Waits for the previous batch to finish, so at most one batch is written while the next one
    // fills. A failure of that previous batch is rethrown here, on the reading thread, before
    // anything more is handed over.
    void handOver() {
        if (pending_.empty())
            return;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        rethrowFailure(lock);
        // busy_ is set under the lock together with the hand-over, so run() never sees a
        // half-handed batch.
        writing_ = std::move(pending_);
        busy_ = true;
        lock.unlock();
        changed_.notify_all();
        // A moved-from vector is valid but unspecified, so it is cleared before it is filled
        // again.
        pending_.clear();
        pendingBytes_ = 0;
        // The thread starts with the first batch, so an import with nothing to store never starts
        // one.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }

    // Takes the failure out of the shared slot, so each failure is thrown only once, and releases
    // the lock before throwing.
    void rethrowFailure(std::unique_lock<std::mutex>& lock) {
        if (!failure_)
            return;
        std::exception_ptr failure = std::exchange(failure_, nullptr);
        lock.unlock();
        std::rethrow_exception(failure);
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // Sleeps until a batch is handed over or the destructor asks to quit; with both set,
            // the batch is stored first.
            changed_.wait(lock, [this] { return busy_ || quit_; });
            if (!busy_)
                return;
            // The store work runs without the lock, so add() can keep filling pending_ in the
            // meantime.
            lock.unlock();
            std::exception_ptr failure;
            // Every exception is caught and kept for the reading thread, because one escaping the
            // thread function would call std::terminate.
            try {
                store(writing_);
            } catch (...) {
                failure = std::current_exception();
            }
            writing_.clear();
            lock.lock();
            failure_ = failure;
            busy_ = false;
            changed_.notify_all();
        }
    }

    // One transaction per batch, with indexing deferred until the batch is merged. The counts are
    // added to the report only after commit, so a batch that throws adds none.
    void store(const std::vector<Conversation>& batch) {
        Transaction t(store_.db());
        store_.deferIndexing();
        std::int64_t imported = 0, duplicates = 0, messages = 0, secrets = 0;
        for (const Conversation& c : batch) {
            const MergeResult r = store_.mergeConversation(c);
            (r.changed() ? imported : duplicates) += 1;
            messages += r.messagesAdded;
            secrets += r.secretsRemoved;
        }
        store_.indexDeferred();
        t.commit();
        report_.imported += imported;
        report_.duplicates += duplicates;
        report_.messagesAdded += messages;
        report_.secretsRemoved += secrets;
    }

    Store& store_;
    ImportReport& report_;
    const std::function<void(const ImportProgress&)>& progress_;
    const ExportWalker& walker_;
    const bool maskSecrets_;
    std::vector<Conversation> pending_;
    std::size_t pendingBytes_ = 0;
    std::int64_t seen_ = 0;

    // Shared with the writing thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Conversation> writing_;
    bool busy_ = false;
    bool quit_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

// What a walk found, in words for a message: "a folder with 3 files (a, b, c)".
std::string describeFound(ExportWalker::Kind kind, const ExportWalker::Walk& walk) {
    // A missing path, and a lone file named after its first example, need no entry count.
    if (kind == ExportWalker::Kind::Missing)
        return "nothing at this path";
    if (kind == ExportWalker::Kind::File)
        return "a file named " + (walk.examples.empty() ? std::string("?") : walk.examples[0]);
    std::string out = kind == ExportWalker::Kind::Zip ? "a ZIP archive" : "a folder";
    // Only regular entries are counted, so a folder holding only empty subfolders is reported as
    // empty.
    if (walk.entries == 0)
        return (kind == ExportWalker::Kind::Zip ? "an empty ZIP archive" : "an empty folder");
    out += " with " + std::to_string(walk.entries) + " file" + (walk.entries == 1 ? "" : "s") +
           " (";
    for (std::size_t i = 0; i < walk.examples.size(); ++i)
        out += (i ? ", " : "") + walk.examples[i];
    // For example, 7 entries with 5 examples give "a folder with 7 files (a, b, c, d, e, …)".
    out += walk.entries > walk.examples.size() ? ", …)" : ")";
    return out;
}

// Shared by the sources whose export is a JSON array of conversations (or activity
// entries): cuts each wanted file into elements and hands them to `readElement`.
class ArrayImport {
public:
    using ReadElement = std::function<void(std::string& bytes, const std::string& where)>;

    // The source name is compared with what sniffSource reports for a file's first element.
    ArrayImport(std::string source, ImportReport& report) : source_(std::move(source)), report_(report) {}

    // Reads one file of the export. `marker`, when given, is the text the array follows
    // (a script variable in a web page).
    void readFile(const std::string& name, ByteSource& bytes, const ReadElement& readElement,
                  std::string_view marker = {}) {
        JsonArrayScanner scanner(bytes);
        ++files_;
        // For a web page, the scanner first skips past the marker, "jsonData" in chat.html, and
        // the array is read from there; a page without the marker fails.
        if (!marker.empty() && !scanner.skipPast(marker)) {
            fail(name, "no conversation data in this page");
            return;
        }
        std::string found;
        lastReadFailed_ = false;
        // start() refuses an empty file, a broken read or text that is not an array. found
        // receives the opening text, which the message quotes trimmed.
        if (!scanner.start(&found)) {
            if (scanner.readFailed()) {
                lastReadFailed_ = true;
                fail(name, "reading stopped (" + bytes.failure() + ")");
            } else {
                fail(name, found.empty() ? "the file is empty"
                                         : "not a JSON array (it starts with \"" +
                                               std::string(sources::trimmed(found)) + "\")");
            }
            return;
        }
        std::string element;
        // Reserving 1 MiB lets most elements fit without growing the buffer.
        element.reserve(std::size_t{1} << 20);
        std::size_t index = 0;
        for (;;) {
            const auto step = scanner.next(element);
            if (step == JsonArrayScanner::Step::End)
                break;
            ++index;
            // Items are numbered from 1 in the problem messages, for example "conversations.json
            // item 3".
            const std::string where = name + " item " + std::to_string(index);
            // A cut-off file ends the reading of that file, but keeps every element already passed
            // to readElement.
            if (step == JsonArrayScanner::Step::Truncated) {
                lastReadFailed_ = scanner.readFailed();
                const std::string why =
                    scanner.readFailed()
                        ? "reading stopped (" + bytes.failure() + ")"
                        : std::string("the file ends early (cut off or damaged)");
                fail(name, why + "; conversations before the cut were read");
                return;
            }
            // An oversized element is skipped with a problem, and the scan goes on with the next
            // one.
            if (step == JsonArrayScanner::Step::Oversized) {
                report_.addProblem(where, "larger than the 512 MB a single conversation may take");
                continue;
            }
            // Only the first element is sniffed. An empty result means the source was not
            // recognised, and the file is then read as this source.
            if (index == 1) {
                // A file of another source is refused at its first element, before
                // anything of it is stored.
                const std::string kind = sources::sniffSource(element);
                if (!kind.empty() && kind != source_) {
                    mismatch(name, sources::describeSource(kind));
                    return;
                }
            }
            ++elements_;
            readElement(element, where);
        }
    }

    // Only a failure of the first file, before any element was read, is kept as firstFailure_;
    // settleArrayImport can turn it into the fatal message of a one-file import.
    void fail(const std::string& name, const std::string& why) {
        if (files_ == 1 && elements_ == 0 && firstFailure_.empty())
            firstFailure_ = name + ": " + why;
        report_.addProblem(name, why);
    }

    // The first mismatch seen before any element is kept for a possible fatal message instead of
    // becoming a problem; later mismatches are ordinary problems.
    void mismatch(const std::string& name, const std::string& found) {
        if (elements_ == 0 && mismatch_.empty())
            mismatch_ = found + " in " + name;
        else
            report_.addProblem(name, "holds " + found + ", not " + sources::describeSource(source_));
    }

    std::size_t files() const { return files_; }
    std::size_t elements() const { return elements_; }
    // What the first file held instead of this source's records, when nothing was read.
    const std::string& mismatch() const { return mismatch_; }
    const std::string& firstFailure() const { return firstFailure_; }
    // Whether the last file read stopped on a read failure: a damaged archive then
    // reports the same fault again when the walk moves on, which is not a second problem.
    bool lastReadFailed() const { return lastReadFailed_; }

private:
    std::string source_;
    ImportReport& report_;
    std::size_t files_ = 0;
    std::size_t elements_ = 0;
    std::string mismatch_;
    std::string firstFailure_;
    bool lastReadFailed_ = false;
};

// A reader's outcome is either a conversation for the writer or a problem at this element.
void readOutcome(ReadOutcome outcome, const std::string& where, ImportReport& report,
                 BatchWriter& writer) {
    if (outcome.conversation)
        writer.add(std::move(*outcome.conversation));
    else
        report.addProblem(where, outcome.problem);
}

// The end of an import of array files: fatal when nothing of this source was found.
void settleArrayImport(const ArrayImport& a, const std::string& expected,
                       ExportWalker::Kind kind, const ExportWalker::Walk& walk,
                       ImportReport& report) {
    // The checks run in order, and the first that applies decides. Here: a foreign first file,
    // with no element of this source read anywhere, makes the run fatal.
    if (!a.mismatch().empty() && a.elements() == 0) {
        report.fatal = "expected " + expected + ", found " + a.mismatch();
        return;
    }
    // No wanted file at all: the message says what the path held, or why the walk broke off.
    if (a.files() == 0) {
        report.fatal = "expected " + expected + ", found " +
                       (walk.complete ? describeFound(kind, walk) : walk.failure);
        return;
    }
    // One file that failed before any element, with nothing stored, is fatal with that file's own
    // failure.
    if (a.elements() == 0 && report.imported == 0 && report.duplicates == 0 &&
        !a.firstFailure().empty() && a.files() == 1) {
        report.fatal = "expected " + expected + ", found " + a.firstFailure();
        return;
    }
    // A walk that broke off becomes a problem, unless the last file already reported the same read
    // failure.
    if (!walk.complete && !a.lastReadFailed())
        report.addProblem("archive", walk.failure);
}

ImportReport importChatGpt(ExportWalker& walker, BatchWriter& writer, ImportReport& report) {
    const bool single = walker.kind() == ExportWalker::Kind::File;
    sources::ChatGptReader reader;
    ArrayImport arrays("chatgpt", report);
    const auto readElement = [&](std::string& bytes, const std::string& where) {
        readOutcome(reader.read(bytes), where, report, writer);
    };
    // Every conversations*.json (one file, or the shards of newer exports).
    auto walk = walker.walk(
        [single](const std::string& name) {
            const std::string_view base = sources::baseName(name);
            // A lone file only needs a .json extension; inside an archive or folder, the base name
            // must also start with "conversations", for example conversations-001.json.
            if (single)
                return endsWithNoCase(name, ".json");
            return startsWith(base, "conversations") && endsWithNoCase(name, ".json");
        },
        [&](const std::string& name, ByteSource& bytes) { arrays.readFile(name, bytes, readElement); });
    // The second walk runs only when no JSON file was wanted, and it replaces walk, so the
    // settling step sees the walk that was used.
    if (arrays.files() == 0) {
        // An export that holds only the web page carries the same array in a script.
        walk = walker.walk(
            [single](const std::string& name) {
                return single ? endsWithNoCase(name, ".html")
                              : sources::baseName(name) == "chat.html";
            },
            [&](const std::string& name, ByteSource& bytes) {
                arrays.readFile(name, bytes, readElement, "jsonData");
            });
    }
    // Flushed before settling, because settleArrayImport reads the imported and duplicate counts
    // that the writer thread adds.
    writer.flush();
    settleArrayImport(arrays, "a ChatGPT export (conversations.json, conversations-NNN.json or chat.html)",
                      walker.kind(), walk, report);
    return report;
}

ImportReport importClaude(ExportWalker& walker, BatchWriter& writer, ImportReport& report) {
    const bool single = walker.kind() == ExportWalker::Kind::File;
    sources::ClaudeReader reader;
    ArrayImport arrays("claude", report);
    const auto readElement = [&](std::string& bytes, const std::string& where) {
        readOutcome(reader.read(bytes), where, report, writer);
    };
    // Every batch's conversations.json; users, projects and memories are not
    // conversations.
    const auto walk = walker.walk(
        [single](const std::string& name) {
            // A lone file is read as long as it ends in .json; elsewhere, only files named exactly
            // conversations.json are read.
            return single ? endsWithNoCase(name, ".json")
                          : sources::baseName(name) == "conversations.json";
        },
        [&](const std::string& name, ByteSource& bytes) { arrays.readFile(name, bytes, readElement); });
    writer.flush();
    settleArrayImport(arrays, "a Claude export (conversations.json)", walker.kind(), walk, report);
    return report;
}

bool isActivityName(std::string_view base, const char* extension) {
    // Both spellings of the activity file name are accepted.
    return base == std::string("MyActivity") + extension ||
           base == std::string("My Activity") + extension;
}

ImportReport importGemini(ExportWalker& walker, BatchWriter& writer, ImportReport& report) {
    const bool single = walker.kind() == ExportWalker::Kind::File;
    sources::GeminiReader reader;
    ArrayImport arrays("gemini", report);
    std::vector<sources::GeminiTurn> turns;
    bool sawHtml = false;
    // In a whole Takeout every product has its own activity file: only Gemini Apps'.
    const auto geminiFile = [single](const std::string& name, const char* extension) {
        if (single)
            return endsWithNoCase(name, extension);
        const std::string_view base = sources::baseName(name);
        const bool topLevel = name.find('/') == std::string::npos;
        return isActivityName(base, extension) &&
               (topLevel || name.find("Gemini") != std::string::npos);
    };
    const auto walk = walker.walk(
        [&](const std::string& name) {
            // The filter records any Gemini activity file in HTML as it is seen, so an export that
            // has only HTML can be told apart from one with nothing.
            if (geminiFile(name, ".html"))
                sawHtml = true;
            return geminiFile(name, ".json");
        },
        [&](const std::string& name, ByteSource& bytes) {
            // Elements give turns, not conversations; an element with neither a turn nor a problem
            // is passed over silently.
            arrays.readFile(name, bytes, [&](std::string& element, const std::string& where) {
                auto outcome = reader.read(element);
                if (outcome.turn)
                    turns.push_back(std::move(*outcome.turn));
                else if (!outcome.problem.empty())
                    report.addProblem(where, outcome.problem);
            });
        });
    if (arrays.files() == 0 && sawHtml) {
        report.fatal = "expected Gemini Apps activity in JSON format (MyActivity.json), found it "
                       "in HTML format; export it again from Google Takeout choosing JSON as "
                       "the format for My Activity";
        return report;
    }
    // Conversations span the whole history (newest first in the file), so they are
    // formed once every turn is read; turns are small beside the export.
    for (Conversation& c : sources::groupGeminiTurns(std::move(turns)))
        writer.add(std::move(c));
    writer.flush();
    settleArrayImport(arrays, "Gemini Apps activity from Google Takeout (MyActivity.json)",
                      walker.kind(), walk, report);
    return report;
}

// Lines of a session file, each handed over without its newline.
template <typename OnLine>
bool forEachLine(ByteSource& bytes, OnLine onLine, bool& endedMidLine) {
    // Splits on '\n' across 1 MiB reads, carrying a partial line over into the next read, and
    // numbers the lines from 1. A '\r' before a newline stays in the line. A read failure returns
    // false at once, and the lines already passed on stand.
    std::vector<char> buf(std::size_t{1} << 20);
    std::string line;
    std::size_t number = 0;
    for (;;) {
        const std::ptrdiff_t n = bytes.read(buf.data(), buf.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        std::size_t start = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            if (buf[i] != '\n')
                continue;
            line.append(buf.data() + start, i - start);
            onLine(line, ++number, true);
            line.clear();
            start = i + 1;
        }
        line.append(buf.data() + start, static_cast<std::size_t>(n) - start);
    }
    endedMidLine = !sources::trimmed(line).empty();
    if (endedMidLine)
        onLine(line, ++number, false);
    return true;
}

ImportReport importCodex(ExportWalker& walker, BatchWriter& writer, ImportReport& report,
                         const QString& path) {
    const bool single = walker.kind() == ExportWalker::Kind::File;
    std::size_t files = 0;
    std::string mismatch;
    bool lastReadFailed = false;
    const auto walk = walker.walk(
        [single](const std::string& name) {
            const std::string_view base = sources::baseName(name);
            // A lone file only needs the .jsonl extension; elsewhere, the base name must also
            // start with "rollout-".
            return endsWithNoCase(name, ".jsonl") && (single || startsWith(base, "rollout-"));
        },
        [&](const std::string& name, ByteSource& bytes) {
            ++files;
            lastReadFailed = false;
            sources::CodexSessionReader reader(name);
            bool firstLine = true, foreign = false, endedMidLine = false;
            const bool ok = forEachLine(
                bytes,
                [&](std::string& line, std::size_t number, bool complete) {
                    if (foreign)
                        return;
                    // Only the first non-blank line is sniffed. A line of another source marks the
                    // whole file as foreign, and its later lines are ignored.
                    if (firstLine && !sources::trimmed(line).empty()) {
                        firstLine = false;
                        const std::string kind = sources::sniffSource(line);
                        if (!kind.empty() && kind != "codex") {
                            foreign = true;
                            return;
                        }
                    }
                    reader.readLine(line, number, complete);
                },
                endedMidLine);
            // A foreign lone file becomes the fatal mismatch; in a folder or archive, it is one
            // problem and the walk goes on.
            if (foreign) {
                if (single)
                    mismatch = "JSON of another source in " + name;
                else
                    report.addProblem(name, "not a Codex session");
                return;
            }
            if (!ok) {
                lastReadFailed = true;
                report.addProblem(name, "reading stopped (" + bytes.failure() + ")");
                return;
            }
            ReadOutcome outcome = reader.finish();
            // For a lone file, this exact outcome is read as "not a Codex file at all", not as a
            // damaged session.
            if (!outcome.conversation) {
                if (single && outcome.problem == "no session id in the file or its name")
                    mismatch = "a file without Codex session records (" + name + ")";
                else
                    report.addProblem(name, outcome.problem);
                return;
            }
            // The reader's notes on a session that was still read are reported as problems of that
            // file.
            for (const std::string& n : reader.notes())
                report.addProblem(name, n);
            writer.add(std::move(*outcome.conversation));
        });
    writer.flush();
    const std::string expected = "Codex sessions (sessions/…/rollout-*.jsonl or archived_sessions/)";
    if (!mismatch.empty()) {
        report.fatal = "expected " + expected + ", found " + mismatch;
    } else if (files == 0) {
        // A Codex folder that simply has no session yet is not a wrong choice.
        const QDir folder(path);
        const bool codexFolder = walker.kind() == ExportWalker::Kind::Folder &&
                                 (folder.exists(QStringLiteral("sessions")) ||
                                  folder.exists(QStringLiteral("archived_sessions")));
        if (!codexFolder)
            report.fatal = "expected " + expected + ", found " +
                           (walk.complete ? describeFound(walker.kind(), walk) : walk.failure);
    } else if (!walk.complete && !lastReadFailed) {
        report.addProblem("archive", walk.failure);
    }
    return report;
}

} // namespace

bool isImportSource(const QString& source) {
    return source == QLatin1String("chatgpt") || source == QLatin1String("claude") ||
           source == QLatin1String("gemini") || source == QLatin1String("codex");
}

ImportReport importExport(const QString& source, const QString& path, Store& store,
                          const std::function<void(const ImportProgress&)>& progress) {
    ImportReport report;
    ExportWalker walker(path);
    // A missing path is fatal before the writer exists, so no thread is ever started.
    if (walker.kind() == ExportWalker::Kind::Missing) {
        report.fatal = "nothing at " + path.toStdString();
        return report;
    }
    // Whether secrets are masked is read once from the store, for the whole run.
    BatchWriter writer(store, report, progress, walker, privacy::secretMaskingOn(store));
    if (source == QLatin1String("chatgpt"))
        return importChatGpt(walker, writer, report);
    if (source == QLatin1String("claude"))
        return importClaude(walker, writer, report);
    if (source == QLatin1String("gemini"))
        return importGemini(walker, writer, report);
    // Any source name other than the three above reaches the Codex import.
    return importCodex(walker, writer, report, path);
}

} // namespace mimora::helper
