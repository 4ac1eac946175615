#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mimora {

// The SHA-256 that a `sha256sum`-style list gives for `fileName` (lines of 64 hex digits,
// blanks, an optional "*" and the name, often with a leading "./"), in lower case; none
// when the list does not name the file or names it with a malformed or conflicting sum.
std::optional<QByteArray> checksumFor(const QString& list, const QString& fileName);

// The SHA-256 of a file's bytes in lower-case hex, read in pieces; none when unreadable.
std::optional<QByteArray> sha256OfFile(const QString& path);

} // namespace mimora
