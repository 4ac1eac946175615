/*
 * Dispatches one command-line call to its handler and turns every outcome into a CommandResult of
 * exit status, standard output and standard error. runCommand matches the first argument against a
 * fixed table of names. The pin, settings, index and status-query commands are handled in this
 * file; the rest live in the other command files. Each handler opens its own Store, which first
 * makes the data folder private. A SqliteError thrown by any handler becomes exit status 1 with a
 * "database:" message, and bad arguments give exit status 2.
 */
#include "commands/CommandLine.h"

#include "commands/AiCommands.h"
#include "commands/ImportCommand.h"
#include "commands/MemoryCommands.h"
#include "commands/ExportCommand.h"
#include "commands/Queries.h"
#include "common/IsoTime.h"
#include "common/Paths.h"
#include "platform/Profile.h"
#include "privacy/MaskSetting.h"
#include "store/Store.h"

#include <QFileInfo>
#include <functional>

namespace mimora::helper {

namespace {

// Appends the newline every success line needs, so callers pass bare text.
CommandResult ok(const QByteArray& out) {
    return {kExitOk, out + '\n', {}};
}

// The default code is kExitFailed; unknown passes kExitUsage instead.
CommandResult failed(const QString& message, int code = kExitFailed) {
    return {code, {}, "error: " + message.toUtf8() + '\n'};
}

// Echoes the whole argument list: {"ui", "x", "y"} gives "error: unknown command ui x y" with exit
// status 2.
CommandResult unknown(const QStringList& args) {
    return failed(QStringLiteral("unknown command ") + args.join(QLatin1Char(' ')), kExitUsage);
}

// The message is followed by a blank line and the full usage text, all on standard error.
CommandResult usage(const QString& message) {
    return {kExitUsage, {}, "error: " + message.toUtf8() + "\n\n" + usageText()};
}

// Opens the store for one command; the data folder is private to its owner from the
// first command on.
Store openStore(const Profile& profile) {
    QString error;
    // A folder that cannot be made private is thrown as a SqliteError, so runCommand's catch
    // reports it as a "database:" failure like any other store error.
    if (!ensurePrivateFolder(profile.dataFolder, &error))
        throw SqliteError(error.toStdString());
    return Store(databasePathOf(profile));
}

CommandResult ui(const QStringList& args, const Profile& profile) {
    // Exactly one query word is taken. With no word this is a usage error; with extra words the
    // whole list is reported as an unknown command.
    if (args.size() != 2)
        return args.size() < 2 ? usage(QStringLiteral("ui needs a query")) : unknown(args);
    // Matches only the ui words of the query table, so "pins" works here and "pins-list" does not.
    const QueryDef* query = findUiQuery(args[1]);
    if (!query)
        return unknown(args);
    Store store = openStore(profile);
    QueryContext context{store, backupsFolderOf(profile), nowSeconds()};
    // Text answers print as raw text; counts and arrays print as JSON.
    return ok(query->answer(context).toCommandLine());
}

CommandResult unpin(const QStringList& args, const Profile& profile) {
    // Only the exact form "unpin --pin-id ID", with a non-empty ID, is accepted.
    if (args.size() != 3 || args[1] != QLatin1String("--pin-id") || args[2].isEmpty())
        return usage(QStringLiteral("usage: unpin --pin-id ID"));
    Store store = openStore(profile);
    // A false result means no pin had that id. That gives exit status 1, not a usage error.
    if (!store.removePin(args[2]))
        return failed(QStringLiteral("no pin with id ") + args[2]);
    return ok("unpinned " + args[2].toUtf8());
}

CommandResult setOverride(const QStringList& args, const Profile& profile) {
    QString sessionId;
    std::optional<bool> hide;
    // Arguments may come in any order. The first non-empty word that does not start with -- is the
    // session id; a second such word, an empty word or any other option is rejected.
    for (const QString& a : args.mid(1)) {
        if (a == QLatin1String("--hide") || a == QLatin1String("--show")) {
            // Giving the flag twice is a usage error, even when it is the same flag both times.
            if (hide)
                return usage(QStringLiteral("give one of --hide and --show"));
            hide = (a == QLatin1String("--hide"));
        } else if (sessionId.isEmpty() && !a.startsWith(QLatin1String("--")) && !a.isEmpty()) {
            sessionId = a;
        } else {
            return usage(QStringLiteral("unexpected argument ") + a);
        }
    }
    // Both the session id and one of the two flags are required.
    if (sessionId.isEmpty() || !hide)
        return usage(QStringLiteral("usage: set-override SESSION_ID --hide|--show"));
    Store store = openStore(profile);
    // The change is stamped with the current time in ISO UTC form.
    store.setHiddenFromObsidian(sessionId, *hide, isoUtc(nowSeconds()));
    return ok("session " + sessionId.toUtf8() + (*hide ? " hidden from" : " shown in") +
              " the Obsidian vault");
}

CommandResult setMode(const QStringList& args, const Profile& profile, const QString& key,
                      const QStringList& allowed) {
    // The value is stored only when it is one of the allowed values. Anything else prints a usage
    // line built from the command name, e.g. "usage: set-export-mode all|pinned_only".
    if (args.size() != 2 || !allowed.contains(args[1]))
        return usage(QStringLiteral("usage: %1 %2").arg(args[0], allowed.join(QLatin1Char('|'))));
    Store store = openStore(profile);
    store.setSetting(key, args[1]);
    // mid(4) drops the leading "set-", so "set-export-mode pinned_only" prints "export-mode:
    // pinned_only".
    return ok(args[0].mid(4).toUtf8() + ": " + args[1].toUtf8());
}

// `index` and `index --force` (which the application runs every minute) are the routine,
// incremental job; `index --rebuild` rebuilds the whole index, to repair a damaged one.
CommandResult index(const QStringList& args, const Profile& profile) {
    // value(1) gives an empty string when there is no option, so plain "index" takes the
    // incremental branch.
    const QString option = args.value(1);
    const bool rebuild = option == QLatin1String("--rebuild");
    // Rejects more than one option, and any single option other than --force or --rebuild. --force
    // runs the same incremental path as no option.
    if (args.size() > 2 || (args.size() == 2 && !rebuild && option != QLatin1String("--force")))
        return usage(QStringLiteral("usage: index [--force | --rebuild]"));
    Store store = openStore(profile);
    QByteArray said;
    if (rebuild) {
        const qint64 messages = store.rebuildIndex();
        // After a full rebuild, both full-text tables are sent the FTS "optimize" command, which
        // merges their segments.
        store.db().exec("INSERT INTO message_fts (message_fts) VALUES ('optimize')");
        store.db().exec("INSERT INTO message_fts_short (message_fts_short) VALUES ('optimize')");
        // Records the highest message id as indexed, so the next incremental run starts after it.
        // An empty messages table leaves the setting as it was.
        Query newest = store.db().query("SELECT MAX(id) FROM messages");
        if (newest.next() && !newest.isNull(0))
            store.setSetting(kIndexedThroughKey, QString::number(newest.integer(0)));
        said = "rebuilt the index of " + QByteArray::number(messages) + " messages";
    } else {
        said = "indexed " + QByteArray::number(store.updateIndex()) + " new messages";
    }
    // Both branches stamp the last-indexed time, which the last-indexed query reads back.
    store.setSetting(kLastIndexedKey, QString::number(nowSeconds()));
    return ok(said);
}

} // namespace

CommandResult runCommand(const QStringList& args, const Profile& profile) {
    // With no arguments this is a usage error. The three help words print the usage text on
    // standard output with status 0.
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString& name = args[0];
    if (name == QLatin1String("help") || name == QLatin1String("--help") ||
        name == QLatin1String("-h"))
        return {kExitOk, usageText(), {}};

    using Runner = std::function<CommandResult(const QStringList&, const Profile&)>;
    // The array is scanned in order, and the entry whose name equals args[0] runs. The three
    // set-*-mode entries share setMode, each with its own setting key and allowed values.
    const std::pair<const char*, Runner> commands[] = {
        {"ui", ui},
        {"unpin", unpin},
        {"set-override", setOverride},
        {"set-export-mode",
         [](const QStringList& a, const Profile& p) {
             return setMode(a, p, kExportModeKey,
                            {QStringLiteral("all"), QStringLiteral("pinned_only")});
         }},
        {"set-transcript-mode",
         [](const QStringList& a, const Profile& p) {
             return setMode(a, p, kTranscriptModeKey,
                            {QStringLiteral("readable"), QStringLiteral("full")});
         }},
        {"set-secret-masking",
         [](const QStringList& a, const Profile& p) {
             return setMode(a, p, privacy::kMaskSecretsKey,
                            {QStringLiteral("on"), QStringLiteral("off")});
         }},
        {"index", index},
        {"embed", embedCommand},
        {"import", importCommand},
        {"brief", briefCommand},
        {"restore-backup", restoreBackupCommand},
        {"setup", setupCommand},
        {"mcp", mcpCommand},
        {"export", exportCommand},
        {"improve-titles", improveTitlesCommand},
    };
    for (const auto& [command, run] : commands) {
        if (name != QLatin1String(command))
            continue;
        // Only SqliteError is turned into a result here; any other exception passes to the caller.
        try {
            return run(args, profile);
        } catch (const SqliteError& e) {
            return failed(QStringLiteral("database: ") + QString::fromUtf8(e.what()));
        }
    }
    // Any name not in the table, "daemon" included, ends here with exit status 2.
    return unknown(args);
}

QByteArray usageText() {
    // The setup lines come from setupTargets, in its order. Each line pads name and options to 40
    // columns before the summary, and leaves out the options when t.options is empty.
    QByteArray setup;
    for (const SetupTarget& t : setupTargets())
        setup += ("  setup " + QByteArray(t.name) + (*t.options ? QByteArray(" ") + t.options : QByteArray()))
                     .leftJustified(40, ' ') +
                 ' ' + t.summary + '\n';
    // The fixed lines are joined with the setup block placed between restore-backup and mcp.
    return "usage: mimora-helper COMMAND [ARGS]\n"
           "\n"
           "  daemon                                 run the capture service\n"
           "  ui QUERY                               answer a status query:\n"
           "      session-count-total, session-count, last-indexed, apps-with-history, pins,\n"
           "      session-overrides, obsidian-export-mode, obsidian-transcript-mode,\n"
           "      obsidian-title-upgrade-count, backups\n"
           "  unpin --pin-id ID                      remove a pin\n"
           "  set-override SESSION_ID --hide|--show  leave a session out of the vault, or not\n"
           "  set-export-mode all|pinned_only        what the vault export covers\n"
           "  set-transcript-mode readable|full      how much of a session a note shows\n"
           "  set-secret-masking on|off              mask keys and passwords before storing (on)\n"
           "  index [--force]                        bring the search index up to date\n"
           "  index --rebuild                        rebuild the search index (repair)\n"
           "  embed                                  build semantic embeddings (needs Local AI)\n"
           "  import chatgpt|claude|gemini|codex PATH\n"
           "                                         add an exported history (ZIP, folder or file)\n"
           "  brief [--proactive] [--json]           recent topics (also written to the brief cache)\n"
           "  restore-backup NAME [--json]           put an automatic backup back\n"
           + setup +
           "  mcp                                    the recall server (MCP over standard I/O)\n"
           "  export obsidian VAULT                  write every session as a note into the vault\n"
           "  improve-titles VAULT                   retitle notes named from first words\n";
}

} // namespace mimora::helper
