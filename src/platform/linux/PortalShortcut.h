#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace mimora {

// One desktop-wide shortcut through the desktop portal's global shortcuts, where the
// desktop offers them: the desktop asks the user once to confirm or change the keys, then
// tells of every press. Where no portal offers them, nothing happens (the README says how
// to bind `mimora --search` by hand).
class PortalShortcut : public QObject {
    Q_OBJECT
public:
    // `preferredTrigger` in the desktop's shortcut notation ("CTRL+ALT+m").
    PortalShortcut(QDBusConnection bus, QString id, QString description, QString preferredTrigger,
                   QObject* parent = nullptr);

    // Asks the portal for a session and the shortcut, without waiting for either.
    void start();
    // True once the portal has bound the shortcut.
    bool isBound() const { return bound_; }

Q_SIGNALS:
    void activated();

private Q_SLOTS:
    void onSessionCreated(uint response, const QVariantMap& results);
    void onShortcutsBound(uint response, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                     const QVariantMap& options);

private:
    // Where the portal will answer a request made with `token`: its answer may come before
    // the call returns, so the answer is listened for before asking.
    QString requestPath(const QString& token) const;
    void bindShortcut();

    QDBusConnection bus_;
    QString id_, description_, trigger_;
    QString session_;
    bool bound_ = false;
};

} // namespace mimora
