#pragma once

#include <QString>
#include <mutex>

namespace mimora::helper {

// The capture service's two logs. Every line starts with a local "YYYY-MM-DD HH:MM:SS"
// stamp; errors go to the error log (which the application scans for new events) and
// also to the main log, so the main log alone tells the whole story. Safe to use from
// several threads.
class Logger {
public:
    explicit Logger(const QString& logsFolder);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void info(const QString& message);
    void error(const QString& message);
    // A new state the application must see in the error log, such as access regained
    // after a denial; not an error.
    void event(const QString& message);

    // Logs larger than this at start are moved aside to "<name>.1", so a long-lived
    // installation keeps two bounded generations instead of one ever-growing file.
    static constexpr qint64 kRotateBytes = 4 * 1024 * 1024;

private:
    void append(int fd, const QByteArray& line);

    std::mutex mutex_;
    int mainFd_ = -1;
    int errorFd_ = -1;
};

} // namespace mimora::helper
