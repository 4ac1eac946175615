/*
 * Builds the ordered list of terminals that can run a command in a new window. terminalCommands
 * collects candidate names: a one-word $TERMINAL, then x-terminal-emulator, then the desktop's own
 * terminals from desktopTerminals, then a fixed list. It resolves each name with findExecutable
 * against the given PATH folders and skips any whose canonical path was already taken. Each
 * survivor is paired with its options from the static knownOptions table. The only shared state is
 * that table, built once on first call.
 */
#include "platform/linux/TerminalChoice.h"

#include <QFileInfo>
#include <map>

namespace mimora {

namespace {

// Each terminal's way of saying "run this command in you".
const std::map<QString, QStringList>& knownOptions() {
    // Keyed by the executable's file name. An empty list, as for kitty and foot, puts the command
    // right after the program; wezterm needs two words, "start --", before it.
    static const std::map<QString, QStringList> options = {
        {QStringLiteral("x-terminal-emulator"), {QStringLiteral("-e")}},
        {QStringLiteral("gnome-terminal"), {QStringLiteral("--")}},
        {QStringLiteral("kgx"), {QStringLiteral("--")}},
        {QStringLiteral("ptyxis"), {QStringLiteral("--")}},
        {QStringLiteral("konsole"), {QStringLiteral("-e")}},
        {QStringLiteral("xfce4-terminal"), {QStringLiteral("-x")}},
        {QStringLiteral("mate-terminal"), {QStringLiteral("-x")}},
        {QStringLiteral("lxterminal"), {QStringLiteral("-e")}},
        {QStringLiteral("qterminal"), {QStringLiteral("-e")}},
        {QStringLiteral("terminator"), {QStringLiteral("-x")}},
        {QStringLiteral("tilix"), {QStringLiteral("-e")}},
        {QStringLiteral("kitty"), {}},
        {QStringLiteral("alacritty"), {QStringLiteral("-e")}},
        {QStringLiteral("foot"), {}},
        {QStringLiteral("wezterm"), {QStringLiteral("start"), QStringLiteral("--")}},
        {QStringLiteral("urxvt"), {QStringLiteral("-e")}},
        {QStringLiteral("xterm"), {QStringLiteral("-e")}},
    };
    return options;
}

QStringList desktopTerminals(const QString& currentDesktop) {
    QStringList names;
    for (const QString& part : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // The value may list several desktops separated by colons, matched without regard to case.
        // For example, "ubuntu:GNOME" gives "UBUNTU", which adds nothing, and "GNOME", which adds
        // gnome-terminal, kgx and ptyxis in that order.
        const QString desktop = part.trimmed().toUpper();
        if (desktop == QLatin1String("GNOME") || desktop == QLatin1String("UNITY") ||
            desktop == QLatin1String("X-CINNAMON") || desktop == QLatin1String("CINNAMON") ||
            desktop == QLatin1String("BUDGIE"))
            names << QStringLiteral("gnome-terminal") << QStringLiteral("kgx") << QStringLiteral("ptyxis");
        else if (desktop == QLatin1String("KDE"))
            names << QStringLiteral("konsole");
        else if (desktop == QLatin1String("XFCE"))
            names << QStringLiteral("xfce4-terminal");
        else if (desktop == QLatin1String("MATE"))
            names << QStringLiteral("mate-terminal");
        else if (desktop == QLatin1String("LXQT"))
            names << QStringLiteral("qterminal");
        else if (desktop == QLatin1String("LXDE"))
            names << QStringLiteral("lxterminal");
    }
    return names;
}

QString findExecutable(const QString& name, const QStringList& pathDirs) {
    // A name holding a slash is taken as a path rather than searched for, and only an absolute
    // path to an executable file counts: "bin/xterm" yields an empty string.
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo file(name);
        return file.isAbsolute() && file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    for (const QString& dir : pathDirs) {
        // The first folder holding an executable file of that name wins, so the order of pathDirs
        // decides between two copies.
        const QFileInfo candidate(dir + QLatin1Char('/') + name);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return {};
}

} // namespace

std::vector<TerminalCommand> terminalCommands(const QString& terminalVariable, const QString& currentDesktop,
                                              const QStringList& pathDirs) {
    QStringList names;
    // $TERMINAL names a program; anything after a blank is not ours to split.
    const QString chosen = terminalVariable.trimmed();
    // A value such as "kitty --single-instance" is dropped whole, not cut down to "kitty".
    if (!chosen.isEmpty() && !chosen.contains(QLatin1Char(' ')))
        names << chosen;
    // Names may repeat here, for example gnome-terminal from the desktop list and again from the
    // fixed list; the seen check below keeps only the first.
    names << QStringLiteral("x-terminal-emulator") << desktopTerminals(currentDesktop)
          << QStringLiteral("gnome-terminal") << QStringLiteral("konsole") << QStringLiteral("xfce4-terminal")
          << QStringLiteral("mate-terminal") << QStringLiteral("kgx") << QStringLiteral("ptyxis")
          << QStringLiteral("tilix") << QStringLiteral("terminator") << QStringLiteral("lxterminal")
          << QStringLiteral("qterminal") << QStringLiteral("kitty") << QStringLiteral("alacritty")
          << QStringLiteral("foot") << QStringLiteral("wezterm") << QStringLiteral("urxvt") << QStringLiteral("xterm");

    std::vector<TerminalCommand> commands;
    QStringList seen;
    for (const QString& name : names) {
        const QString program = findExecutable(name, pathDirs);
        // x-terminal-emulator is a link to one of the others: one that failed is not tried twice.
        const QString real = QFileInfo(program).canonicalFilePath();
        // An unfound name gives an empty program and is skipped before its empty canonical path is
        // ever recorded.
        if (program.isEmpty() || seen.contains(real))
            continue;
        seen << real;
        // Looked up by the found program's own file name, not its link target, so
        // x-terminal-emulator gets -e whatever it points to, and an absolute "/opt/x/kitty" from
        // $TERMINAL gets kitty's empty options.
        const auto known = knownOptions().find(QFileInfo(program).fileName());
        // An unknown terminal from $TERMINAL: -e is what nearly all of them take.
        commands.push_back({program, known != knownOptions().end() ? known->second : QStringList{QStringLiteral("-e")}});
    }
    return commands;
}

} // namespace mimora
