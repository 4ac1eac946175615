// The application's reader of the tail of the helper's error log.
#include "FuzzBytes.h"
#include "capture/DenialLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)mimora::logTailShowsDenial(mimora::fuzz::bytesOf(data, size));
    return 0;
}
