#pragma once

namespace mimora {

// What `mimora --help` prints: the ways to start Mimora and what each does.
const char* usageText();

// `--help` or `-h` as the first argument.
bool asksForHelp(int argc, char** argv);

// The first long option Mimora does not know, before `--search` (whose words follow it as
// they are); null when there is none. Qt's own options have one dash and are left to it.
const char* unknownOption(int argc, char** argv);

} // namespace mimora
