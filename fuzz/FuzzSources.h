#pragma once

// The fuzzer's bytes as the helper's importers receive them: in pieces from a stream,
// cut into the elements of an array.

#include "FuzzBytes.h"
#include "sources/ByteSource.h"
#include "sources/JsonArrayScanner.h"

#include <algorithm>

namespace mimora::fuzz {

// Hands out its bytes in pieces of varying small sizes, as a pipe or an archive entry
// does, so that a reader's handling of a token split between two reads is exercised.
class ChoppySource : public helper::sources::ByteSource {
public:
    explicit ChoppySource(std::string_view bytes) : bytes_(bytes) {}
    std::ptrdiff_t read(char* into, std::size_t max) override {
        const std::size_t step = 1 + (calls_++ * 7919u + bytes_.size()) % 97u;
        const std::size_t n = std::min({max, step, bytes_.size() - pos_});
        bytes_.copy(into, n, pos_);
        pos_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::size_t calls_ = 0;
};

// Cuts the bytes into array elements as the importer does, with a small element limit so
// the path that passes over an oversized element is reached too, and hands each to
// `onElement`.
template <typename OnElement>
void forEachElement(std::string_view bytes, OnElement onElement, std::string_view marker = {}) {
    ChoppySource source(bytes);
    helper::sources::JsonArrayScanner scanner(source, 64 * 1024);
    if (!marker.empty() && !scanner.skipPast(marker))
        return;
    std::string found;
    if (!scanner.start(&found))
        return;
    std::string element;
    for (;;) {
        const auto step = scanner.next(element);
        if (step == helper::sources::JsonArrayScanner::Step::End ||
            step == helper::sources::JsonArrayScanner::Step::Truncated)
            return;
        if (step == helper::sources::JsonArrayScanner::Step::Element)
            onElement(element);
    }
}

} // namespace mimora::fuzz
