#pragma once

#include <QByteArray>
#include <QString>

namespace mimora {

// The last `capacity` bytes a child printed. A long download repaints its progress line
// many times a second for hours: only the end tells how it went, and holding or refusing
// all of it would cost memory or the download.
class OutputTail {
public:
    explicit OutputTail(qsizetype capacity);

    void append(const QByteArray& chunk);
    // Whether earlier output was dropped.
    bool truncated() const { return dropped_ > 0; }
    // The kept bytes in order, oldest first.
    QByteArray bytes() const;
    // The kept bytes as text; a character cut by the drop is left out. Empty when the rest
    // is not valid UTF-8.
    QString text() const;

private:
    QByteArray ring_;
    qsizetype capacity_;
    qsizetype start_ = 0; // where the oldest byte is, once the ring is full
    qint64 dropped_ = 0;
};

} // namespace mimora
