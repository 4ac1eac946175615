#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QLocalServer;

namespace mimora {

class MimoraBusInterface;

// One Mimora per session. The first start owns the product's name on the session bus,
// where its object carries the application's bus interface; a later start asks the owner
// to show itself and ends. Without a session bus, a lock file and a local socket in the
// runtime folder do the same.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QString busName = QStringLiteral("ai.mimora.Mimora");
    static inline const QString objectPath = QStringLiteral("/ai/mimora/Mimora");

    enum class Role { first, handedOver, failed };

    // `runtimeFolder` holds the fallback's lock and socket ($XDG_RUNTIME_DIR).
    SingleInstance(QDBusConnection bus, QString runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the session: `first` to go on; `handedOver` when another instance runs and
    // was asked to show itself; `failed` when another runs but could not be reached.
    // With `search`, the running instance is asked to open its search window (with that
    // query) instead of showing itself.
    Role claim(const std::optional<QString>& search = std::nullopt);

    // The bus interface on the claimed name; null when the session was claimed without
    // a bus (or not yet).
    MimoraBusInterface* busInterface() const { return busInterface_; }

    // A later start asks this one to show itself.
    void Activate();

Q_SIGNALS:
    void activated();
    // A later start asked for the search window (the fallback's path; the bus one goes
    // through the bus interface).
    void searchRequested(const QString& query);

private:
    Role claimOnBus(const std::optional<QString>& search);
    Role claimWithLock(const std::optional<QString>& search);

    QDBusConnection bus_;
    QString runtimeFolder_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
    MimoraBusInterface* busInterface_ = nullptr; // a child of this object
};

} // namespace mimora
