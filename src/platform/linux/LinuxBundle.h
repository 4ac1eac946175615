#pragma once

#include "platform/Bundle.h"

#include <QMap>
#include <QProcessEnvironment>

namespace mimora {

// The application's files: executables in `appDir`, resources where its install layout
// puts them (InstallLayout.h).
class LinuxBundle final : public Bundle {
public:
    // `env` is the process's environment (an AppImage announces itself there).
    LinuxBundle(QString appDir, QMap<QString, QString> info,
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

    QString resourceFolder() const override;
    QString bundlePath() const override;
    std::optional<QString> infoString(const QString& key) const override;
    QString osVersionString() const override;

private:
    QString appDir_;
    QMap<QString, QString> info_;
    QProcessEnvironment env_;
};

} // namespace mimora
