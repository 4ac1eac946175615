#include "commands/CommandStore.h"
#include "commands/MemoryCommands.h"
#include "common/IsoTime.h"
#include "recall/HybridSearch.h"
#include "recall/McpServer.h"

#include <csignal>
#include <unistd.h>

namespace mimora::helper {

CommandResult mcpCommand(const QStringList& args, const Profile& profile) {
    if (args.size() != 1)
        return {kExitUsage, {}, "error: usage: mcp\n"};
    // A client that goes away shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    Store store = openCommandStore(profile);
    // A server address that is not on this machine leaves search to the words alone.
    SemanticSearch semantic(OllamaClient::fromEnvironment(nullptr),
                            vectorIndexFolderOf(databasePathOf(profile)));
    McpServer server(store, [] { return nowMillis(); }, &semantic);
    return {serveMcp(server, STDIN_FILENO, STDOUT_FILENO), {}, {}};
}

} // namespace mimora::helper
