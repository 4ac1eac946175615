#pragma once

#include <simdjson.h>
#include <cstdint>
#include <optional>
#include <string>

namespace mimora::helper::sources {

// `bytes` as input for simdjson, which reads a little past the end: the string's spare
// capacity is grown to the padding it needs (its contents stay as they are).
inline simdjson::padded_string_view paddedView(std::string& bytes) {
    if (bytes.capacity() < bytes.size() + simdjson::SIMDJSON_PADDING)
        bytes.reserve(bytes.size() + simdjson::SIMDJSON_PADDING);
    return simdjson::padded_string_view(bytes.data(), bytes.size(), bytes.capacity());
}

// A number that may be written as an integer or a float, in whole units; none for null
// or anything else.
inline std::optional<std::int64_t> wholeNumber(simdjson::ondemand::value value) {
    double d = 0;
    if (value.get_double().get(d) != simdjson::SUCCESS)
        return std::nullopt;
    if (!(d > -1e15 && d < 1e15))
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// The value as text, or empty when it is not a string.
inline std::string_view textOf(simdjson::ondemand::value value) {
    std::string_view s;
    if (value.get_string().get(s) != simdjson::SUCCESS)
        return {};
    return s;
}

} // namespace mimora::helper::sources
