#pragma once

namespace mimora {

// What `mimora --help` prints: the ways to start Mimora and what each does.
const char* usageText();

// `--help` or `-h` as the first argument.
bool asksForHelp(int argc, char** argv);

} // namespace mimora
