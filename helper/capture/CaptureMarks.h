#pragma once

#include "capture/FileMark.h"

#include <QString>
#include <map>
#include <optional>

namespace mimora::helper {
class Store;
}

namespace mimora::helper::capture {

// Live capture's own rows of the settings table: how far each session file was read,
// when capture first ran, and when it last stopped in good order. They live in the
// database (not in a file beside it) so that a mark is written in the same transaction
// as the messages it stands for, and a restored backup brings back marks that match it.
class CaptureMarks {
public:
    explicit CaptureMarks(Store& store) : store_(store) {}

    std::map<QString, FileMark> loadAll();
    void save(const QString& path, const FileMark& mark);
    void remove(const QString& path);

    // Seconds since 1970; none before the first run.
    std::optional<qint64> firstRunAt();
    void setFirstRunAt(qint64 seconds);
    // Read and cleared at start, so that a daemon that dies leaves none behind.
    std::optional<qint64> takeStoppedAt();
    void setStoppedAt(qint64 seconds);

private:
    Store& store_;
};

} // namespace mimora::helper::capture
