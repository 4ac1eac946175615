#pragma once

#include "sources/ByteSource.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mimora::helper::sources {

// Cuts a JSON array, read piece by piece, into the bytes of one element at a time, so a
// gigabyte export never sits in memory whole. It follows strings and nesting only; each
// element is checked by the parser that reads it.
class JsonArrayScanner {
public:
    enum class Step {
        Element,   // `out` holds the next element's bytes
        Oversized, // an element larger than the limit was passed over
        End,       // the closing bracket
        Truncated, // the bytes ended (or reading failed) inside the array
    };

    explicit JsonArrayScanner(ByteSource& in, std::size_t maxElementBytes = kDefaultMaxElement);

    // Reads past the first occurrence of `marker` (e.g. "jsonData = " in a web page);
    // false when it never comes.
    bool skipPast(std::string_view marker);
    // Expects the opening bracket after optional blanks (and, for a script variable, an
    // '='). False otherwise, with up to a few dozen bytes of what came instead in
    // `found` (empty for empty input).
    bool start(std::string* found = nullptr);
    // The next element. `out` keeps spare capacity for a parser that reads past the end.
    Step next(std::string& out);

    // Bytes consumed from the source so far.
    std::size_t bytesRead() const { return total_; }
    bool readFailed() const { return failed_; }

    static constexpr std::size_t kDefaultMaxElement = std::size_t{512} << 20;

private:
    bool fill();
    int peekNonBlank();

    ByteSource& in_;
    std::size_t maxElement_;
    // Left uninitialised: every byte is read into before it is looked at, and zeroing a
    // megabyte per scanner is most of the work on small inputs.
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::size_t total_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

} // namespace mimora::helper::sources
