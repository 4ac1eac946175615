/*
 * Splits a streamed JSON array into the bytes of one element at a time, using a single 1 MiB
 * buffer refilled from the ByteSource. fill loads the next chunk and records end of input or
 * failure, and peekNonBlank skips whitespace across refills. start, optionally after skipPast,
 * positions the reader at the array's content. next then copies bytes until the element ends,
 * tracking string, escape and bracket state, and stops keeping bytes once the element passes the
 * limit. pos_ and len_ mark the buffer's unread part and are shared by every method.
 */
#include "sources/JsonArrayScanner.h"

#include <cstring>

namespace mimora::helper::sources {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

JsonArrayScanner::JsonArrayScanner(ByteSource& in, std::size_t maxElementBytes)
    : in_(in), maxElement_(maxElementBytes), buf_(std::make_unique_for_overwrite<char[]>(kChunk)) {}

// fill overwrites the whole buffer, so callers only use it once pos_ has reached len_. A read of 0
// bytes means end of input and a negative one means failure; after either, fill keeps returning
// false.
bool JsonArrayScanner::fill() {
    if (eof_)
        return false;
    const std::ptrdiff_t n = in_.read(buf_.get(), kChunk);
    if (n <= 0) {
        eof_ = true;
        failed_ = n < 0;
        return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    total_ += len_;
    return true;
}

// The byte is returned as 0–255, so -1 can only mean the input ended.
int JsonArrayScanner::peekNonBlank() {
    for (;;) {
        while (pos_ < len_ && isBlank(buf_[pos_]))
            ++pos_;
        if (pos_ < len_)
            return static_cast<unsigned char>(buf_[pos_]);
        if (!fill())
            return -1;
    }
}

bool JsonArrayScanner::skipPast(std::string_view marker) {
    // Keeps the last marker-length bytes of the previous chunk so a marker split across
    // two reads is still found.
    std::string window;
    for (;;) {
        window.append(buf_.get() + pos_, len_ - pos_);
        const std::size_t at = window.find(marker);
        if (at != std::string::npos) {
            // Give back what follows the marker.
            const std::size_t after = window.size() - (at + marker.size());
            // The window ends with the current chunk's unread bytes, so what follows the marker is
            // the buffer's last `after` bytes.
            pos_ = len_ - after;
            return true;
        }
        // Keeping marker-size bytes is enough: a marker split across two reads has fewer than that
        // many bytes in the earlier chunk.
        if (window.size() > marker.size())
            window.erase(0, window.size() - marker.size());
        pos_ = len_;
        if (!fill())
            return false;
    }
}

bool JsonArrayScanner::start(std::string* found) {
    int c = peekNonBlank();
    // This allows input like "data = [" once skipPast has read past "data".
    if (c == '=') {
        ++pos_;
        c = peekNonBlank();
    }
    if (c == '[') {
        ++pos_;
        return true;
    }
    if (found) {
        found->clear();
        // Up to 40 bytes are collected, refilling the buffer as needed; `found` stays empty when
        // the input has ended.
        while (found->size() < 40 && (pos_ < len_ || fill()))
            found->push_back(buf_[pos_++]);
    }
    return false;
}

JsonArrayScanner::Step JsonArrayScanner::next(std::string& out) {
    out.clear();
    int c = peekNonBlank();
    // The comma separating two elements is consumed here, before the next element starts.
    if (c == ',') {
        ++pos_;
        c = peekNonBlank();
    }
    if (c < 0)
        return Step::Truncated;
    if (c == ']') {
        ++pos_;
        return Step::End;
    }

    // An element ends where its last bracket brings depth back to 0, with that bracket included. A
    // scalar ends at a top-level ',' or ']', which is left for the next call. So `{"a":[1]},2]`
    // gives `{"a":[1]}`, then "2", then End.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool oversized = false;
    for (;;) {
        // String, escape and depth state carry across refills, so an element may span any number
        // of chunks.
        if (pos_ == len_ && !fill())
            return Step::Truncated;
        const char* data = buf_.get();
        std::size_t i = pos_;
        bool done = false;
        while (i < len_) {
            const char ch = data[i];
            if (inString) {
                if (escaped) {
                    escaped = false;
                } else if (ch == '\\') {
                    escaped = true;
                } else if (ch == '"') {
                    inString = false;
                } else {
                    // Most of an export is string content: jump to the next quote or
                    // backslash in one go.
                    const void* quote = std::memchr(data + i, '"', len_ - i);
                    const std::size_t end = quote ? static_cast<std::size_t>(
                                                        static_cast<const char*>(quote) - data)
                                                  : len_;
                    const void* slash = std::memchr(data + i, '\\', end - i);
                    i = slash ? static_cast<std::size_t>(static_cast<const char*>(slash) - data)
                              : end;
                    // i now sits on a quote or backslash, or at the chunk's end, and the loop
                    // handles that byte without skipping it.
                    continue;
                }
                ++i;
                continue;
            }
            if (ch == '"') {
                inString = true;
            } else if (ch == '{' || ch == '[') {
                ++depth;
            } else if (ch == '}' || ch == ']') {
                if (depth == 0) {
                    if (ch == ']') { // the array's own closing bracket after a scalar
                        done = true;
                        break;
                    }
                    // A stray brace belongs to this (broken) element, for its parser to
                    // refuse: ending the element there would return the same empty
                    // element again and again without moving on.
                } else if (--depth == 0) {
                    ++i;
                    done = true;
                    break;
                }
            } else if (ch == ',' && depth == 0) {
                done = true;
                break;
            }
            ++i;
        }
        // Once the limit is passed, bytes are still scanned to find the element's end but are no
        // longer kept, and the memory is released.
        if (!oversized) {
            out.append(data + pos_, i - pos_);
            if (out.size() > maxElement_) {
                oversized = true;
                out.clear();
                out.shrink_to_fit();
            }
        }
        pos_ = i;
        if (done)
            break;
    }
    if (oversized)
        return Step::Oversized;
    return Step::Element;
}

} // namespace mimora::helper::sources
