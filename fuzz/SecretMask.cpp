// The secret masker over any text: it never fails, and what it leaves holds no secret it
// would mask again (a second pass that found one would count it twice in a re-scan).
#include "FuzzBytes.h"
#include "privacy/SecretMasker.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(mimora::fuzz::viewOf(data, size));
    if (mimora::helper::privacy::maskSecrets(text) < 0)
        std::abort();
    const std::string once = text;
    if (mimora::helper::privacy::maskSecrets(text) != 0 || text != once)
        std::abort();
    return 0;
}
