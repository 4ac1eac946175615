// A Claude export's conversations.json.
#include "FuzzSources.h"
#include "sources/ClaudeReader.h"

// With no marker, the array must open the input; each element the scanner cuts goes to the reader,
// whose result is dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mimora::helper::sources::ClaudeReader reader;
    mimora::fuzz::forEachElement(mimora::fuzz::viewOf(data, size),
                                 [&](std::string& element) { (void)reader.read(element); });
    return 0;
}
