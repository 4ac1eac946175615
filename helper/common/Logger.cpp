#include "common/Logger.h"

#include "common/IsoTime.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mimora::helper {

namespace {

int openLog(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && st.st_size > Logger::kRotateBytes)
        ::rename(native.constData(), (native + ".1").constData());
    return ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

} // namespace

Logger::Logger(const QString& logsFolder)
    : mainFd_(openLog(logsFolder + QStringLiteral("/capture.log"))),
      errorFd_(openLog(logsFolder + QStringLiteral("/capture-error.log"))) {}

Logger::~Logger() {
    if (mainFd_ >= 0)
        ::close(mainFd_);
    if (errorFd_ >= 0)
        ::close(errorFd_);
}

void Logger::info(const QString& message) {
    const QByteArray line =
        (logTimestamp(nowSeconds()) + QLatin1Char(' ') + message).toUtf8() + '\n';
    std::lock_guard lock(mutex_);
    append(mainFd_, line);
}

void Logger::error(const QString& message) {
    const QByteArray line =
        (logTimestamp(nowSeconds()) + QStringLiteral(" ERROR ") + message).toUtf8() + '\n';
    std::lock_guard lock(mutex_);
    append(mainFd_, line);
    append(errorFd_, line);
}

void Logger::event(const QString& message) {
    const QByteArray line =
        (logTimestamp(nowSeconds()) + QLatin1Char(' ') + message).toUtf8() + '\n';
    std::lock_guard lock(mutex_);
    append(mainFd_, line);
    append(errorFd_, line);
}

void Logger::append(int fd, const QByteArray& line) {
    if (fd < 0)
        return;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n =
            ::write(fd, line.constData() + done, static_cast<size_t>(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a full disk must not take the service down with it
        done += n;
    }
}

} // namespace mimora::helper
