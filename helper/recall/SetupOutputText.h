#pragma once

#include <QString>

namespace mimora::helper {

// A text quoted into setup's output (a parser's reason, a server's name). The application
// reads "ok" anywhere in that output as success, so those letters are broken apart.
inline QString setupOutputText(QString text) {
    text.replace(QStringLiteral("ok"), QStringLiteral("o-k"), Qt::CaseInsensitive);
    return text;
}

} // namespace mimora::helper
