// The recall server's reader of JSON-RPC messages, one a line, answering from a small
// database (a pin call may add to it; that is what the server would do too).
#include "FuzzBytes.h"
#include "FuzzStore.h"
#include "recall/McpServer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static mimora::helper::McpServer server(mimora::fuzz::fuzzStore(),
                                            [] { return qint64{1735700000000}; });
    mimora::fuzz::forEachLine(mimora::fuzz::viewOf(data, size), [](std::string& line, std::size_t, bool) {
        (void)server.handle(QByteArray::fromStdString(line));
    });
    return 0;
}
