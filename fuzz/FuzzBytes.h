#pragma once

// Small helpers shared by the fuzz targets: the fuzzer's bytes as the types the readers
// take, and cut into lines the way a file is read.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mimora::fuzz {

inline std::string_view viewOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Calls `onLine(line, number, complete)` for each line, the last one marked incomplete
// when the bytes do not end in a line feed (a file still being written).
template <typename OnLine>
void forEachLine(std::string_view bytes, OnLine onLine) {
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        std::string line(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        onLine(line, ++number, end != std::string_view::npos);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
}

} // namespace mimora::fuzz
