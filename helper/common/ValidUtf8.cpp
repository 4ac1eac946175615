#include "common/ValidUtf8.h"

#include <QString>
#include <QStringDecoder>

namespace mimora::helper {

QByteArray validUtf8(const QByteArray& bytes) {
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(bytes);
    if (!strict.hasError())
        return bytes;
    return text.toUtf8(); // the decoder put U+FFFD where the bytes were not UTF-8
}

} // namespace mimora::helper
