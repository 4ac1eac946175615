#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace mimora::helper::sources {

// Bytes read piece by piece: a file, one entry of an archive, or memory in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `max` bytes into `into`; 0 at the end, -1 when reading failed (see failure()).
    virtual std::ptrdiff_t read(char* into, std::size_t max) = 0;
    virtual std::string failure() const { return {}; }
};

// Bytes already in memory.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::ptrdiff_t read(char* into, std::size_t max) override {
        const std::size_t n = std::min(max, bytes_.size() - pos_);
        bytes_.copy(into, n, pos_);
        pos_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

} // namespace mimora::helper::sources
