// A ChatGPT export file: the conversations array, or the web page that carries it in
// a script.
#include "FuzzSources.h"
#include "sources/ChatGptReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = mimora::fuzz::viewOf(data, size);
    const bool page = bytes.find_first_not_of(" \t\r\n") != std::string_view::npos &&
                      bytes[bytes.find_first_not_of(" \t\r\n")] == '<';
    mimora::helper::sources::ChatGptReader reader;
    mimora::fuzz::forEachElement(
        bytes, [&](std::string& element) { (void)reader.read(element); },
        page ? std::string_view("jsonData") : std::string_view());
    return 0;
}
