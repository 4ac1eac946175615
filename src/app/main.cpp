#include "BuildInfo.h"
#include "SignalQuit.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/QtClipboard.h"
#include "platform/QtDispatcher.h"
#include "platform/linux/FileSettings.h"
#include "platform/linux/LinuxBundle.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/LogindPower.h"
#include "platform/linux/WidgetDialogs.h"
#include "MimoraAppDelegate.h"
#include "StatusItem.h"

#include <QApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QProcessEnvironment>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(MimoraUIPlugin)

namespace {

bool hasDisplay() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return !env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() ||
           !env.value(QStringLiteral("DISPLAY")).isEmpty() ||
           !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

} // namespace

int main(int argc, char** argv) {
    if (!hasDisplay()) {
        std::fprintf(stderr, "mimora: no graphical display found (DISPLAY and WAYLAND_DISPLAY are "
                             "unset); start Mimora from a desktop session.\n");
        return 1;
    }

    // A 360 × 540 popover draws quickly without a GPU, and the software renderer keeps
    // the OpenGL driver (tens of megabytes) out of a process that idles all day.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mimora"));
    QApplication::setApplicationVersion(QStringLiteral(MIMORA_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    mimora::quitOnTerminationSignals(app);

    const QString appDir = QCoreApplication::applicationDirPath();
    const mimora::Profile profile = mimora::currentLinuxProfile(appDir);

    QMap<QString, QString> info{{mimora::kShortVersionKey, QStringLiteral(MIMORA_VERSION)},
                                {mimora::kProductSiteKey, QStringLiteral(MIMORA_PRODUCT_SITE)}};
    if (!QStringLiteral(MIMORA_BUILD_NUMBER).isEmpty())
        info.insert(mimora::kBuildVersionKey, QStringLiteral(MIMORA_BUILD_NUMBER));

    mimora::SystemClock clock;
    mimora::FileSettings settings(profile.settingsFile);
    mimora::LinuxBundle bundle(appDir, info);
    mimora::LinuxWorkspace workspace(mimora::DesktopLocations::fromEnvironment(profile.home, profile.open));
    mimora::LogindPower power;
    mimora::WidgetDialogs dialogs;
    mimora::QtClipboard clipboard;
    // Declared after the other seams: its teardown waits for background work, which may
    // still use them.
    mimora::QtDispatcher dispatcher(&app);

    mimora::MimoraAppDelegate delegate({clock, dispatcher, profile, settings, bundle, workspace, power, dialogs, clipboard},
                                       [] { return mimora::makeStatusItem(); });
    delegate.applicationDidFinishLaunching();

    return QApplication::exec();
}
