#pragma once

#include <cstddef>
#include <cstdint>

namespace mimora::helper {

// The inner loops of the vector search, in the widest form this processor runs (chosen
// once, at the first call).

// For each vector i in [begin, end) with `words` 64-bit words of sign bits in `signs`, its
// first-stage score against a query given as four bit planes of its 4-bit levels
// (`planes`, four runs of `words` words, lowest plane first):
//     2 * (sum over set bits of the level) - 15 * (number of set bits)
// written to keys[i - begin]. It ranks vectors as the sum of the query's components over
// their set bits does, which estimates the dot product with the vector's signs.
void signPlaneKeys(const std::uint64_t* signs, int words, std::size_t begin, std::size_t end,
                   const std::uint64_t* planes, std::int32_t* keys);

// The dot product of two int8 vectors of length n.
std::int32_t dotInt8(const std::int8_t* a, const std::int8_t* b, int n);

} // namespace mimora::helper
