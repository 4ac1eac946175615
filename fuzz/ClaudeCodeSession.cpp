// A Claude Code session file, read line by line as capture reads it.
#include "FuzzBytes.h"
#include "sources/ClaudeCodeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mimora::helper::sources;
    ClaudeCodeSessionReader reader("5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl");
    mimora::fuzz::forEachLine(mimora::fuzz::viewOf(data, size),
                              [&](std::string& line, std::size_t number, bool complete) {
                                  if (!complete)
                                      return; // capture waits for the rest of a line
                                  reader.readLine(line, number);
                                  if (number % 5 == 0) {
                                      (void)reader.finish();
                                      reader.forgetMessages();
                                  }
                              });
    (void)reader.finish();
    (void)reader.notes();
    return 0;
}
