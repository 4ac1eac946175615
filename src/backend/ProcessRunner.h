#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mimora {

// Runs `program` with an argument vector (never through a shell), its standard output
// and error merged into one text. The empty text when it cannot be started or did not
// print valid UTF-8. Blocks until the child exits.
QString runProcess(const QString& program, const QStringList& arguments);

// Runs `program` with its output discarded; its exit status, or none when it could not
// be started or did not exit normally.
std::optional<int> runProcessForStatus(const QString& program, const QStringList& arguments);

// The bytes as text when they are valid UTF-8; otherwise none.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

} // namespace mimora
