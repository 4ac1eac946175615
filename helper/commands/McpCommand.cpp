#include "commands/CommandStore.h"
#include "commands/MemoryCommands.h"
#include "common/IsoTime.h"
#include "recall/HybridSearch.h"
#include "recall/McpServer.h"

#include <QFileInfo>
#include <csignal>
#include <unistd.h>

namespace mimora::helper {

CommandResult mcpCommand(const QStringList& args, const Profile& profile) {
    if (args.size() != 1)
        return {kExitUsage, {}, "error: usage: mcp\n"};
    // A client that goes away shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // The server only reads what capture and import stored: a missing memory is a wrong
    // data folder, and an empty one made here would hide the real one behind it.
    const QString database = databasePathOf(profile);
    if (!QFileInfo(database).isFile())
        return {kExitFailed, {},
                ("error: no Mimora memory at " + database +
                 "; start Mimora (or its capture service) first, or set XDG_DATA_HOME to the "
                 "folder that holds Mimora's data\n")
                    .toUtf8()};
    Store store = openCommandStore(profile);
    // A server address that is not on this machine leaves search to the words alone.
    SemanticSearch semantic(OllamaClient::fromEnvironment(nullptr),
                            vectorIndexFolderOf(databasePathOf(profile)));
    McpServer server(store, [] { return nowMillis(); }, &semantic);
    return {serveMcp(server, STDIN_FILENO, STDOUT_FILENO), {}, {}};
}

} // namespace mimora::helper
