// The note finder's reader of a note's first bytes. The input's first line is the id
// looked for; the rest is the head of the note as read from disk.
#include "FuzzBytes.h"
#include "obsidian/NoteFrontMatter.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = mimora::fuzz::viewOf(data, size);
    const std::size_t cut = bytes.find('\n');
    const std::string_view id = cut == std::string_view::npos ? std::string_view{} : bytes.substr(0, cut);
    const std::string_view rest = cut == std::string_view::npos ? bytes : bytes.substr(cut + 1);
    const QByteArrayView head(rest.data(), static_cast<qsizetype>(rest.size()));
    const QByteArrayView idView(id.data(), static_cast<qsizetype>(id.size()));

    const QByteArrayView valid = mimora::validUtf8Prefix(head);
    // The prefix must lie inside what was read, from its start.
    if (valid.size() > head.size() || (valid.size() > 0 && valid.data() != head.data()))
        std::abort();
    (void)mimora::isSessionNoteFor(head, idView);
    (void)mimora::isPinNoteFor(head, idView);
    return 0;
}
