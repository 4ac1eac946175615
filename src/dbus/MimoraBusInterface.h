#pragma once

#include "BusControl.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <functional>

namespace mimora {

// The application's interface on the session bus, for desktop shortcuts, scripts and
// panel applets: read-only state, a few actions, and PropertiesChanged when the state
// moves. It lives on the single-instance object from the moment the name is claimed, so a
// second start can always show the first; the rest answers once `attach` has given it
// the application.
class MimoraBusInterface : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.mimora.Mimora")
    Q_PROPERTY(QString CaptureState READ captureState)
    Q_PROPERTY(bool Paused READ paused)
    Q_PROPERTY(qlonglong PauseExpiresAt READ pauseExpiresAt)
    Q_PROPERTY(QString PauseStatusText READ pauseStatusText)
    Q_PROPERTY(int SessionCount READ sessionCount)
    Q_PROPERTY(int RecentSessionCount READ recentSessionCount)
    Q_PROPERTY(int PinCount READ pinCount)
    Q_PROPERTY(qlonglong ObsidianLastExported READ obsidianLastExported)

public:
    static inline const QString interfaceName = QStringLiteral("ai.mimora.Mimora");

    // `object` is the exported object (it owns this interface); `activate` shows the
    // running instance.
    MimoraBusInterface(QObject* object, QDBusConnection bus, QString path, std::function<void()> activate);

    // Gives the interface the application (null takes it away again). The current state
    // becomes the base that later changes are announced against.
    void attach(BusControl* control);
    // Announces, in one PropertiesChanged, every property whose value differs from the
    // last announced one; nothing when none does.
    void stateMayHaveChanged();

    QString captureState() const { return current().captureState; }
    bool paused() const { return current().paused; }
    qlonglong pauseExpiresAt() const { return current().pauseExpiresAt; }
    QString pauseStatusText() const { return current().pauseStatusText; }
    int sessionCount() const { return current().sessionCount; }
    int recentSessionCount() const { return current().recentSessionCount; }
    int pinCount() const { return current().pinCount; }
    qlonglong obsidianLastExported() const { return current().obsidianLastExported; }

    // Each method gets the call's message last (not part of its bus signature), to
    // answer it with an error.
public Q_SLOTS:
    // Shows the popover; what a second start of Mimora calls.
    void Activate();
    void ShowPopover(const QDBusMessage& call);
    // Opens the search window; a non-empty query is searched at once.
    void ShowSearch(const QString& query, const QDBusMessage& call);
    // "30m", "1h" or "indefinitely".
    void Pause(const QString& duration, const QDBusMessage& call);
    // Ends a pause; nothing when capture is not paused.
    void Resume(const QDBusMessage& call);
    void SyncObsidianNow(const QDBusMessage& call);
    // Queues an import of an export at an absolute path; the source is one of "chatgpt",
    // "claude", "gemini", "codex".
    void Import(const QString& source, const QString& path, const QDBusMessage& call);

private:
    BusState current() const;
    // The control to act through, or null after the call has been answered with an error.
    BusControl* ready(const QDBusMessage& call);
    void refuse(const QDBusMessage& call, const QString& name, const QString& message);

    QDBusConnection bus_;
    QString path_;
    std::function<void()> activate_;
    BusControl* control_ = nullptr;
    BusState announced_;
};

// A query longer than a search field would hold is a caller's mistake.
constexpr int kMaxBusSearchChars = 1000;

// Error names of the interface besides the standard InvalidArgs.
inline const QString kBusErrorNotReady = QStringLiteral("ai.mimora.Mimora.Error.NotReady");
inline const QString kBusErrorUnavailable = QStringLiteral("ai.mimora.Mimora.Error.Unavailable");

} // namespace mimora
