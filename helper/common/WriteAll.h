#pragma once

#include <cstddef>

namespace mimora::helper {

// Writes all `size` bytes to a descriptor, going on after short writes and interruptions.
// False when the descriptor refuses (errno says why).
bool writeAll(int fd, const void* data, std::size_t size);

} // namespace mimora::helper
