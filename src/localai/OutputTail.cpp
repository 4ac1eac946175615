#include "OutputTail.h"

#include "backend/ProcessRunner.h"

#include <algorithm>

namespace mimora {

OutputTail::OutputTail(qsizetype capacity) : capacity_(std::max<qsizetype>(1, capacity)) {}

void OutputTail::append(const QByteArray& chunk) {
    const char* data = chunk.constData();
    qsizetype size = chunk.size();
    if (size >= capacity_) {
        // The chunk alone fills the ring: only its end stays.
        dropped_ += ring_.size() + (size - capacity_);
        ring_ = QByteArray(data + (size - capacity_), capacity_);
        start_ = 0;
        return;
    }
    const qsizetype room = capacity_ - ring_.size();
    if (room > 0) {
        const qsizetype n = std::min(room, size);
        ring_.append(data, n);
        data += n;
        size -= n;
    }
    // Full: overwrite the oldest bytes in place.
    while (size > 0) {
        const qsizetype n = std::min(size, capacity_ - start_);
        std::copy(data, data + n, ring_.begin() + start_);
        dropped_ += n;
        start_ = (start_ + n) % capacity_;
        data += n;
        size -= n;
    }
}

QByteArray OutputTail::bytes() const {
    if (start_ == 0)
        return ring_;
    return ring_.mid(start_) + ring_.left(start_);
}

QString OutputTail::text() const {
    QByteArray kept = bytes();
    if (truncated()) {
        // Continuation bytes at the front belong to a character whose start was dropped.
        qsizetype skip = 0;
        while (skip < kept.size() && skip < 3 && (static_cast<unsigned char>(kept[skip]) & 0xC0) == 0x80)
            ++skip;
        kept.remove(0, skip);
    }
    return decodeUtf8(kept).value_or(QString());
}

} // namespace mimora
