#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace mimora::launchctl {

// What systemd's % specifiers stand for in a user unit.
struct UnitSpecifiers {
    QString home;       // %h
    QString runtimeDir; // %t
    QString stateDir;   // %S
    QString configDir;  // %E
    QString cacheDir;   // %C
    QString userName;   // %u
    unsigned uid = 0;   // %U
    QString unitName;   // %n, e.g. "ai.mimora.capture.service"
};

// The parts of a service unit our own supervisor carries out.
struct ServiceUnit {
    QStringList command; // ExecStart, split and expanded; empty when there is none
    QString workingDirectory;
    QMap<QString, QString> environment;
    QString
        standardOutput; // systemd's value: "null", "append:PATH", "file:PATH", "truncate:PATH", ...
    QString standardError;
    int stopTimeoutMs = 10000;
    // When the process is brought back after it ends: systemd's Restart= word ("no",
    // "always", "on-success", "on-failure", "on-abnormal", "on-abort", "on-watchdog").
    QString restart = QStringLiteral("no");
    int restartDelayMs = 100; // RestartSec=
    // The start-rate limit of the unit's [Unit] section: more than `startLimitBurst`
    // starts within `startLimitIntervalMs` and the service is left stopped. An interval of
    // 0 switches the limit off.
    qint64 startLimitIntervalMs = 10000;
    int startLimitBurst = 5;
};

// Reads the [Service] section. `inherited` is the environment the service starts with;
// `$NAME` and `${NAME}` in ExecStart see it with the unit's Environment= on top.
ServiceUnit parseServiceUnit(const QString& text, const UnitSpecifiers& specifiers,
                             const QMap<QString, QString>& inherited);
std::optional<ServiceUnit> readServiceUnit(const QString& path, const UnitSpecifiers& specifiers,
                                           const QMap<QString, QString>& inherited);

// One ExecStart value as an argument vector: quoting, backslash escapes, specifiers and
// variables resolved, the prefix characters (@-:+!) taken off. Empty on unbalanced quotes.
QStringList splitExecStart(const QString& value, const UnitSpecifiers& specifiers,
                           const QMap<QString, QString>& environment);

// A systemd time span ("90", "5s", "500ms", "1min 30s") in milliseconds; none when malformed.
std::optional<qint64> parseTimeSpanMs(const QString& text);

} // namespace mimora::launchctl
