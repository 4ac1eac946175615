#pragma once

#include <QByteArray>
#include <QStringList>

namespace mimora {
struct Profile;
}

namespace mimora::helper {

struct CommandResult {
    int exitCode = 0;
    QByteArray out; // standard output
    QByteArray err; // standard error
};

// Exit statuses of the command line.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // the command ran and did not succeed
constexpr int kExitUsage = 2;  // unknown command or bad arguments

// Runs one command of the command line (everything except `daemon`), e.g.
// {"ui", "pins"} or {"set-override", "s1", "--hide"}.
CommandResult runCommand(const QStringList& args, const Profile& profile);

QByteArray usageText();

} // namespace mimora::helper
