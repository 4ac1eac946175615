#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mimora {

// What a back-end command may print: far above any answer or job log, and a bound on
// what a runaway child can make us hold.
constexpr qsizetype kMaxChildOutput = 16 * 1024 * 1024;

// Runs `program` with an argument vector (never through a shell), its standard output
// and error merged into one text. The empty text when it cannot be started, did not
// finish, printed more than kMaxChildOutput or was stopped because the application is
// stopping. Bytes that are not UTF-8 become U+FFFD. Blocks until the child exits.
QString runProcess(const QString& program, const QStringList& arguments);

// Runs `program` with its output discarded; its exit status, or none when it could not
// be started or did not exit normally.
std::optional<int> runProcessForStatus(const QString& program, const QStringList& arguments);

// The bytes as text when they are valid UTF-8; otherwise none.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

} // namespace mimora
