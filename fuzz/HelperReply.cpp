// The application's reader of the helper's socket replies.
#include "FuzzBytes.h"
#include "backend/HelperSocketClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)mimora::HelperSocketClient::decodeResponse(mimora::fuzz::bytesOf(data, size));
    return 0;
}
