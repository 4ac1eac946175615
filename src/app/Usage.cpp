/*
 * Answers the command line before Qt starts: the help text, whether help is asked for, and the
 * first long option Mimora does not accept. Each check reads argv as plain C strings, so it works
 * before any application object exists.
 */
#include "Usage.h"

#include <cstring>

namespace mimora {

const char* usageText() {
    return "usage: mimora [--search [QUERY...]]\n"
           "       mimora --version\n"
           "       mimora --help\n"
           "\n"
           "Mimora keeps a private, local memory of your conversations with AI chat apps and\n"
           "lives in the system tray. A second start shows the running Mimora's popover.\n"
           "\n"
           "  --search [QUERY...]  open the search window (in the running Mimora, if there is\n"
           "                       one), searching QUERY when it is given\n"
           "  --version            print the version, the resource folder and the service\n"
           "                       control tool this copy uses, and exit\n"
           "  -h, --help           print this help and exit\n";
}

// Only argv[1] counts, so `mimora --search -h` searches for "-h" instead of printing help.
bool asksForHelp(int argc, char** argv) {
    return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

const char* unknownOption(int argc, char** argv) {
    // Scans from argv[1] and stops at `--search`, since every later word is query text; `mimora
    // --search --foo` therefore gives null. One-dash words such as `-h` pass, as do `--version`
    // and `--help` anywhere.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--search") == 0)
            return nullptr;
        if (std::strncmp(arg, "--", 2) == 0 && std::strcmp(arg, "--version") != 0 && std::strcmp(arg, "--help") != 0)
            return arg;
    }
    return nullptr;
}

} // namespace mimora
