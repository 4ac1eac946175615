#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mimora::helper {

// Runs `program` with an argument vector (no shell), standard input from /dev/null,
// and returns its standard output and error, merged. Stops reading once the program has
// exited, so a service it leaves running with the pipe open cannot hold us; gives up
// (and kills it) after `timeoutMs`. Empty when it cannot be started.
QByteArray runTool(const QString& program, const QStringList& args, int timeoutMs = 30000);

} // namespace mimora::helper
