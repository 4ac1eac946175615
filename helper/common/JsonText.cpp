#include "common/JsonText.h"

namespace mimora::helper {

QByteArray jsonString(const QString& text) {
    QByteArray out;
    appendJsonString(out, text.toUtf8());
    return out;
}

void appendJsonString(QByteArray& out, QByteArrayView utf8) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.sliced(runStart, i - runStart));
        runStart = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00").append(hex[c >> 4]).append(hex[c & 0xF]);
        }
    }
    out.append(utf8.sliced(runStart));
    out.append('"');
}

} // namespace mimora::helper
