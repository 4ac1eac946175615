#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mimora {

// Turns the installer's output, as it arrives in pieces, into its lines. A line split
// across pieces is put back together; lines are trimmed and empty ones dropped. Lines are
// cut at the byte level and decoded whole, so a character split between two pieces
// survives; a line that is not valid UTF-8 is dropped.
class InstallerLineBuffer {
public:
    // Adds a piece of output and returns the lines it completed, in order.
    QStringList append(const QByteArray& chunk);
    // What follows the last line feed, trimmed: a last line the installer did not end.
    QString rest() const;

private:
    QByteArray pending_;
};

// Decodes UTF-8 output; none when the bytes are not valid UTF-8.
bool decodeUtf8(const QByteArray& bytes, QString& out);

} // namespace mimora
