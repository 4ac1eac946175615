// The installer's output, cut into lines as it arrives in pieces. The first byte picks
// how the rest is cut, so that lines and characters split across pieces are exercised.
#include "FuzzBytes.h"
#include "setup/InstallerLineBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 16;
    mimora::InstallerLineBuffer buffer;
    for (std::size_t at = 1; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        (void)buffer.append(mimora::fuzz::bytesOf(data + at, n));
    }
    (void)buffer.rest();
    return 0;
}
