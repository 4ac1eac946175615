// A Codex session file, read line by line as capture and import read it; the last
// line may still be being written.
#include "FuzzBytes.h"
#include "sources/CodexReader.h"
#include "sources/SourceSniffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mimora::helper::sources;
    CodexSessionReader reader("rollout-2025-01-01T10-00-00-019a93b9-f380-7600-98ff-940e6b99603c.jsonl");
    bool first = true;
    mimora::fuzz::forEachLine(mimora::fuzz::viewOf(data, size),
                              [&](std::string& line, std::size_t number, bool complete) {
                                  if (first) {
                                      first = false;
                                      (void)sniffSource(line);
                                  }
                                  reader.readLine(line, number, complete);
                                  // Capture hands a growing file over in pieces.
                                  if (number % 5 == 0) {
                                      (void)reader.finish();
                                      reader.forgetMessages();
                                  }
                              });
    (void)reader.finish();
    (void)reader.notes();
    return 0;
}
