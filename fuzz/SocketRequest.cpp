// The helper's reader of socket requests, answering from a small database.
#include "FuzzBytes.h"
#include "FuzzStore.h"
#include "daemon/RequestHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static mimora::helper::RequestHandler handler(mimora::fuzz::fuzzStore(), QStringLiteral("/nonexistent/backups"));
    (void)handler.handle(mimora::fuzz::bytesOf(data, size));
    return 0;
}
