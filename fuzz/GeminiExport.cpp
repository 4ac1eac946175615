// A Takeout's Gemini Apps MyActivity.json, read and grouped into conversations.
#include "FuzzSources.h"
#include "sources/GeminiReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mimora::helper::sources;
    GeminiReader reader;
    std::vector<GeminiTurn> turns;
    // Turns gather across all elements so that grouping runs once, over everything the scan
    // yielded before its end or truncation.
    mimora::fuzz::forEachElement(mimora::fuzz::viewOf(data, size), [&](std::string& element) {
        auto outcome = reader.read(element);
        // An element that gives no turn is skipped.
        if (outcome.turn)
            turns.push_back(std::move(*outcome.turn));
    });
    (void)groupGeminiTurns(std::move(turns));
    return 0;
}
