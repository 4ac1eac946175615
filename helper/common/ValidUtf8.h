#pragma once

#include <QByteArray>

namespace mimora::helper {

// The bytes as they are when they are valid UTF-8; otherwise each invalid sequence is
// replaced by U+FFFD. What the helper prints can hold file and ZIP-entry names in any
// encoding, and a reader that insists on UTF-8 must not lose the rest of the text.
QByteArray validUtf8(const QByteArray& bytes);

} // namespace mimora::helper
