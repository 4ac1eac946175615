#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mimora::launchctl {

enum class Verb { Print, Kickstart, Bootout, Unload, Bootstrap, Load };

// One launchctl invocation, reduced to what every verb needs: which service, in which
// user's domain, and from which definition file.
struct Command {
    Verb verb = Verb::Print;
    bool killFirst = false;      // kickstart -k
    std::optional<unsigned> uid; // the domain named; none for the legacy verbs (own domain)
    QString label;
    QString unitFile; // bootstrap, load, unload, and bootout by path

    bool operator==(const Command&) const = default;
};

struct ParsedCommand {
    std::optional<Command> command;
    QString error; // launchctl's usage wording when there is no command
};

// `args` without the program name. Paths follow parseTarget's rules.
ParsedCommand parseCommand(const QStringList& args, const QString& home, const QString& workingDir);

} // namespace mimora::launchctl
