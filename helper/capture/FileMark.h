#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace mimora::helper::capture {

// How far a session file has been read: the offset just past the last whole line taken,
// and a fingerprint of the file's first bytes, so that a file replaced by another one
// (or cut and written again) is told apart from the same file grown longer.
struct FileMark {
    std::int64_t offset = 0;
    std::int64_t headLength = 0;
    std::uint64_t headHash = 0;

    bool operator==(const FileMark&) const = default;
};

// The fingerprint covers at most this many bytes from the start.
constexpr std::int64_t kHeadBytes = 4096;

// FNV-1a over `size` bytes, continuing from `hash`.
std::uint64_t fingerprint(const char* bytes, std::size_t size,
                          std::uint64_t hash = 14695981039346656037ULL);

// "offset headLength headHash" in decimal and hexadecimal, as kept in the settings table.
QString encodeMark(const FileMark& mark);
std::optional<FileMark> decodeMark(const QString& text);

} // namespace mimora::helper::capture
