// The scanner that cuts an export's array into elements, and the sniffer that tells a
// file of one source from another's by its first element. The first byte picks the
// element limit and whether the array follows a script variable.
#include "FuzzSources.h"
#include "sources/JsonArrayScanner.h"
#include "sources/SourceSniffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mimora::helper::sources;
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    mimora::fuzz::ChoppySource source(mimora::fuzz::viewOf(data + 1, size - 1));
    JsonArrayScanner scanner(source, std::size_t{16} << (mode % 12));
    if ((mode & 0x80) && !scanner.skipPast("jsonData"))
        return 0;
    std::string found;
    if (!scanner.start(&found))
        return 0;
    std::string element;
    for (;;) {
        const auto step = scanner.next(element);
        if (step == JsonArrayScanner::Step::End || step == JsonArrayScanner::Step::Truncated)
            break;
        if (step == JsonArrayScanner::Step::Element)
            (void)describeSource(sniffSource(element));
    }
    return 0;
}
