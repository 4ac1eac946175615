#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace mimora::helper {

// JSON string literals, quotes included: UTF-8 with quote, backslash and control
// characters escaped. Replies are built from such pieces directly; going through a JSON
// object model costs microseconds per field, which the socket's answers cannot afford.
QByteArray jsonString(const QString& text);
void appendJsonString(QByteArray& out, QByteArrayView utf8);

} // namespace mimora::helper
