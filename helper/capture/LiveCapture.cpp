#include "capture/LiveCapture.h"

#include "common/IsoTime.h"
#include "common/Logger.h"
#include "daemon/Poller.h"
#include "privacy/MaskSetting.h"
#include "privacy/SecretMasker.h"
#include "sources/Conversation.h"
#include "recall/PinSection.h"
#include "store/Store.h"

#include <QFile>
#include <QFileInfo>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace mimora::helper::capture {

namespace {

bool isInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

QString describe(SessionFormat format) {
    return format == SessionFormat::Codex ? QStringLiteral("Codex") : QStringLiteral("Claude Code");
}

} // namespace

LiveCapture::LiveCapture(std::vector<SessionRoot> roots, Store& store, Logger& log, Poller& poller,
                         LiveCaptureOptions options)
    : store_(store), log_(log), poller_(poller), options_(options), marks_(store),
      watcher_(std::move(roots),
               SessionWatcher::Callbacks{
                   [this](const QString& path, SessionFormat format, bool atStart) {
                       changed(path, format, atStart);
                   },
                   [this](const QString& path) { gone(path); },
                   [this](SessionFormat format, const QString& text) { problem(format, text); }}) {
    sources_[SessionFormat::Codex];
    sources_[SessionFormat::ClaudeCode];
}

LiveCapture::~LiveCapture() {
    if (timerToken_)
        poller_.remove(timerToken_);
    if (watchToken_)
        poller_.remove(watchToken_);
    if (timerFd_ >= 0)
        ::close(timerFd_);
}

void LiveCapture::start() {
    const qint64 now = nowSeconds();
    std::optional<qint64> stoppedAt;
    try {
        storedMarks_ = marks_.loadAll();
        const std::optional<qint64> since = marks_.firstRunAt();
        stoppedAt = marks_.takeStoppedAt();
        if (!since)
            marks_.setFirstRunAt(now);
        // First run: what is already on disk is history, which comes in by import.
        // After a crash or a quick restart nothing of what was written is lost; after a
        // long orderly stop (capture switched off or paused) nothing of it is taken.
        const bool rewound =
            !options_.rewoundMarker.isEmpty() && QFileInfo::exists(options_.rewoundMarker);
        if (rewound)
            log_.info(QStringLiteral("a restore did not finish; what is already written is left out"));
        catchUp_ = since && !rewound && !options_.afterPause &&
                   (!stoppedAt || now - *stoppedAt <= options_.restartGraceSeconds);
        resumedAfterLongStop_ = since && (stoppedAt || rewound || options_.afterPause) && !catchUp_;
        for (auto it = storedMarks_.begin(); it != storedMarks_.end();) {
            if (QFileInfo::exists(it->first)) {
                ++it;
            } else {
                marks_.remove(it->first);
                it = storedMarks_.erase(it);
            }
        }
    } catch (const SqliteError& e) {
        log_.error(QStringLiteral("live capture cannot read its marks: ") +
                   QString::fromUtf8(e.what()));
    }

    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ >= 0)
        timerToken_ = poller_.add(timerFd_, EPOLLIN, [this](std::uint32_t) {
            std::uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
            timerArmed_ = false;
            process();
        });
    if (watcher_.fd() >= 0)
        watchToken_ =
            poller_.add(watcher_.fd(), EPOLLIN, [this](std::uint32_t) { watcher_.handleEvents(); });
    started_ = true;
    watcher_.start();
    const std::size_t found = dirty_.size();
    process();
    // The skip is stored with the marks: the guard has done its work.
    if (!options_.rewoundMarker.isEmpty() && dirty_.empty())
        QFile::remove(options_.rewoundMarker);
    if (!stoppedAt || catchUp_)
        log_.info(QStringLiteral("live capture watching %1 session files").arg(found));
    else
        log_.info(QStringLiteral("live capture watching %1 session files; what was written "
                                 "while capture was off is left out")
                      .arg(found));
}

void LiveCapture::stop() {
    if (!started_)
        return;
    process();
    try {
        marks_.setStoppedAt(nowSeconds());
    } catch (const SqliteError& e) {
        log_.error(QStringLiteral("live capture cannot record its stop: ") +
                   QString::fromUtf8(e.what()));
    }
    started_ = false;
}

void LiveCapture::changed(const QString& path, SessionFormat format, bool atStart) {
    auto it = files_.find(path);
    if (it == files_.end()) {
        std::optional<FileMark> mark;
        if (const auto stored = storedMarks_.find(path); stored != storedMarks_.end()) {
            mark = stored->second;
            storedMarks_.erase(stored);
        }
        it = files_.emplace(path, Followed{std::make_unique<SessionFile>(path, format, mark), 0})
                 .first;
    }
    if (atStart && !catchUp_)
        skip_.insert(path);
    goneFiles_.erase(path);
    dirty_.insert(path);
    if (started_ && !atStart)
        schedule(options_.settleMs);
}

void LiveCapture::gone(const QString& path) {
    for (auto it = files_.begin(); it != files_.end(); ++it)
        if (isInside(it->first, path)) {
            goneFiles_.insert(it->first);
            dirty_.insert(it->first);
        }
    schedule(options_.settleMs);
}

void LiveCapture::problem(SessionFormat format, const QString& text) {
    SourceState& s = sources_[format];
    if (text.isEmpty() && !s.watchProblem.isEmpty())
        log_.info(describe(format) + QStringLiteral(" sessions are watched again"));
    else if (!text.isEmpty())
        log_.error(describe(format) + QStringLiteral(" sessions: ") + text);
    s.watchProblem = text;
}

void LiveCapture::schedule(int delayMs) {
    if (timerArmed_ || timerFd_ < 0)
        return;
    itimerspec when{};
    when.it_value.tv_sec = delayMs / 1000;
    when.it_value.tv_nsec = static_cast<long>(delayMs % 1000) * 1000000L;
    if (::timerfd_settime(timerFd_, 0, &when, nullptr) == 0)
        timerArmed_ = true;
}

void LiveCapture::process() {
    if (dirty_.empty())
        return;
    struct Step {
        QString path;
        SessionFile* file;
        SessionFile::Outcome outcome;
        bool remove = false;
    };
    std::vector<Step> steps;
    const std::set<QString> paths = std::move(dirty_);
    dirty_.clear();
    const qint64 nowMs = nowMillis();
    for (const QString& path : paths) {
        const auto it = files_.find(path);
        if (it == files_.end())
            continue;
        Step step{path, it->second.file.get(), {}, goneFiles_.count(path) > 0};
        if (!step.remove) {
            const auto mode =
                skip_.count(path) ? SessionFile::Mode::Skip : SessionFile::Mode::Store;
            step.outcome = step.file->readNew(mode);
            step.remove = step.outcome.gone;
            it->second.lastActiveMs = nowMs;
        }
        steps.push_back(std::move(step));
    }

    std::map<SessionFormat, qint64> added, secrets;
    try {
        bool writes = false;
        for (const Step& s : steps)
            writes = writes || s.remove || s.outcome.mark || s.outcome.batch;
        if (writes) {
            Transaction t(store_.db());
            const bool mask = privacy::secretMaskingOn(store_);
            for (Step& s : steps) {
                if (s.remove) {
                    marks_.remove(s.path);
                    continue;
                }
                if (s.outcome.batch) {
                    if (mask)
                        privacy::maskSecrets(*s.outcome.batch);
                    const MergeResult merged = store_.mergeConversation(*s.outcome.batch);
                    added[s.file->format()] += merged.messagesAdded;
                    secrets[s.file->format()] += merged.secretsRemoved;
                    if (merged.messagesAdded > 0)
                        pinCapturedCommands(store_, merged.sessionId, merged.firstNewSeq, nowMs);
                }
                if (s.outcome.mark)
                    marks_.save(s.path, *s.outcome.mark);
            }
            t.commit();
        }
    } catch (const SqliteError& e) {
        // Nothing of this round is kept: every file is read again from its stored mark.
        if (!storeFailing_)
            log_.error(QStringLiteral("live capture cannot store: ") + QString::fromUtf8(e.what()));
        storeFailing_ = true;
        storeError_ = QStringLiteral("cannot store: ") + QString::fromUtf8(e.what());
        for (Step& s : steps) {
            if (!s.remove)
                s.file->reject();
            dirty_.insert(s.path);
        }
        schedule(options_.retryMs);
        return;
    }
    if (storeFailing_)
        log_.info(QStringLiteral("live capture stores again"));
    storeFailing_ = false;

    const qint64 now = nowMs / 1000;
    for (Step& s : steps) {
        SourceState& source = sources_[s.file->format()];
        if (s.remove) {
            files_.erase(s.path);
            goneFiles_.erase(s.path);
            skip_.erase(s.path);
            continue;
        }
        s.file->accept(s.outcome);
        skip_.erase(s.path);
        if (!s.outcome.error.empty()) {
            ++source.failures;
            const QString error = QString::fromStdString(s.outcome.error);
            if (source.readError != error)
                log_.error(QStringLiteral("cannot read ") + s.path + QStringLiteral(": ") + error);
            source.readError = error;
        } else {
            source.failures = 0;
            source.readError.clear();
            source.lastReadAt = nowMs;
        }
        if (s.outcome.restarted)
            log_.info(s.path + QStringLiteral(" was cut or replaced; read again from its start"));
    }
    for (const auto& [format, count] : added)
        if (count > 0)
            sources_[format].lastStoredAt = now;
    for (const auto& [format, count] : secrets)
        sources_[format].secretsRemoved += count;
    releaseIdleReaders(nowMs);
}

void LiveCapture::releaseIdleReaders(qint64 nowMillis) {
    for (auto& [path, followed] : files_)
        if (followed.file->holdsReader() &&
            nowMillis - followed.lastActiveMs > options_.readerIdleMs)
            followed.file->releaseReader();
}

std::vector<AppCapture> LiveCapture::appCaptures(qint64 nowMillis) {
    releaseIdleReaders(nowMillis);
    // Claude Code is not one of the tracked apps: its sessions are captured, but no chip
    // stands for it.
    SourceState& s = sources_[SessionFormat::Codex];
    AppCapture codex;
    codex.appName = QStringLiteral("Codex");
    codex.lastCaptureAt = s.lastStoredAt;
    codex.consecutiveFailures = s.failures;
    codex.secretsRemoved = s.secretsRemoved;
    codex.lastError = !s.watchProblem.isEmpty() ? s.watchProblem
                      : storeFailing_           ? storeError_
                                                : s.readError;
    // Watching the folders in good order is what capture of an agent's files is; a
    // standing fault keeps the last good time, which then ages.
    if (started_ && watcher_.watching(SessionFormat::Codex) && s.failures == 0 && !storeFailing_)
        s.lastReadAt = nowMillis;
    codex.lastReadAt = s.lastReadAt;
    return {codex};
}

} // namespace mimora::helper::capture
