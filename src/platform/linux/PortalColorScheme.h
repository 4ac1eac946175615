#pragma once

#include "platform/ColorSchemeSource.h"

#include <QDBusConnection>
#include <QDBusVariant>

namespace mimora {

// The colour scheme from the desktop portal's settings (`org.freedesktop.appearance`
// `color-scheme`: 0 no preference, 1 dark, 2 light), read once without blocking and
// then followed through its change signal. Qt 6.4 reads no colour scheme of its own.
// Without a portal the preference stays `none`.
class PortalColorScheme final : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit PortalColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    Preference preference() const override { return preference_; }

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void take(const QVariant& value);

    QDBusConnection bus_;
    Preference preference_ = Preference::none;
    bool changedSinceAsked_ = false;
};

} // namespace mimora
