#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace mimora {

// One way of running a command in a new terminal window: the terminal's executable and
// the options that come before the command.
struct TerminalCommand {
    QString program;
    QStringList optionsBeforeCommand;

    bool operator==(const TerminalCommand&) const = default;
};

// The terminals to try, in the order Linux users expect: the one named by $TERMINAL,
// the system's choice (x-terminal-emulator), the desktop's own (from
// $XDG_CURRENT_DESKTOP), then common terminals. Only executables found (absolute, or on
// PATH) are listed, each once.
std::vector<TerminalCommand> terminalCommands(const QString& terminalVariable, const QString& currentDesktop,
                                              const QStringList& pathDirs);

} // namespace mimora
