#include "BuildInfo.h"
#include "SignalQuit.h"
#include "SingleInstance.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/QtClipboard.h"
#include "platform/QtDispatcher.h"
#include "platform/linux/FileSettings.h"
#include "platform/linux/IdleMemory.h"
#include "platform/linux/LinuxBundle.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/LogindPower.h"
#include "platform/linux/WidgetDialogs.h"
#include "MimoraAppDelegate.h"
#include "dbus/ManagerBusControl.h"
#include "dbus/MimoraBusInterface.h"
#include "platform/linux/PortalShortcut.h"
#include "StatusItem.h"
#include "Usage.h"
#include "state/MimoraManager.h"

#include <QApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(MimoraUIPlugin)

namespace {

constexpr int kQuitWaitMs = 700;

bool hasDisplay() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return !env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() ||
           !env.value(QStringLiteral("DISPLAY")).isEmpty() ||
           !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

// `mimora --version`: the version, and where this copy finds its resources and its
// service control tool, so a broken install shows itself without a display.
int printVersion(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString appDir = QCoreApplication::applicationDirPath();
    const mimora::LinuxBundle bundle(appDir, {});
    const mimora::Profile profile = mimora::currentLinuxProfile(appDir);
    const QString resources = bundle.resourceFolder();
    std::printf("Mimora %s\n", MIMORA_VERSION);
    std::printf("resources: %s\n", resources.isEmpty() ? "(none found)" : qPrintable(resources));
    std::printf("service control: %s\n", qPrintable(profile.launchctl));
    return resources.isEmpty() ? 1 : 0;
}

// The query of `--search [words…]` (empty when none follows); none without --search.
std::optional<QString> searchArgument(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--search"));
    if (at < 0)
        return std::nullopt;
    return arguments.mid(at + 1).join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char** argv) {
    // Both answer without a display and never start the application.
    if (mimora::asksForHelp(argc, argv)) {
        std::fputs(mimora::usageText(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return printVersion(argc, argv);
    // A mistyped option would otherwise start the application as if nothing were asked.
    if (const char* unknown = mimora::unknownOption(argc, argv)) {
        std::fprintf(stderr, "mimora: unknown option '%s'\n\n%s", unknown, mimora::usageText());
        return 2;
    }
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

    // One Mimora per session: a second start shows the first one's popover and ends.
    mimora::SingleInstance instance(QDBusConnection::sessionBus(),
                                    QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    // `mimora --search [QUERY]`: the search window, in the running Mimora when there is one.
    const std::optional<QString> search = searchArgument(QCoreApplication::arguments());
    switch (instance.claim(search)) {
    case mimora::SingleInstance::Role::first:
        break;
    case mimora::SingleInstance::Role::handedOver:
        return 0;
    case mimora::SingleInstance::Role::failed:
        std::fprintf(stderr, "mimora: Mimora is already running in this session but does not answer.\n");
        return 1;
    }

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
    delegate.setIdleRelease([] { mimora::releaseIdleMemory(); });
    delegate.applicationDidFinishLaunching();
    QObject::connect(&instance, &mimora::SingleInstance::activated, &delegate, &mimora::MimoraAppDelegate::showPopover);
    // Scripts, shortcuts and applets reach the application on the session bus.
    std::unique_ptr<mimora::ManagerBusControl> busControl;
    if (mimora::MimoraBusInterface* bus = instance.busInterface())
        busControl = std::make_unique<mimora::ManagerBusControl>(
            delegate.manager(), *bus,
            mimora::ManagerBusControl::Actions{[&delegate] { delegate.showPopover(); },
                                               [&delegate] { delegate.manager().syncObsidianNow(); },
                                               [&delegate](const QString& query) { delegate.showSearch(query); }});
    QObject::connect(&instance, &mimora::SingleInstance::searchRequested, &delegate,
                     [&delegate](const QString& query) { delegate.showSearch(query); });
    if (search)
        delegate.showSearch(*search);
    // A key anywhere on the desktop opens the search window, where the desktop's portal
    // offers global shortcuts; it asks the user once to confirm or change the keys.
    mimora::PortalShortcut searchShortcut(QDBusConnection::sessionBus(), QStringLiteral("search-memory"),
                                          QStringLiteral("Search Memory"), QStringLiteral("CTRL+ALT+m"));
    QObject::connect(&searchShortcut, &mimora::PortalShortcut::activated, &delegate,
                     [&delegate] { delegate.showSearch(); });
    searchShortcut.start();

    const int status = QApplication::exec();
    // Quitting ends the process within a second: back-end commands still running are
    // stopped and their results dropped. Work that still does not end (a socket exchange
    // in its timeout) is left behind rather than waited for.
    mimora::stopAllChildren();
    if (!dispatcher.waitForBackground(kQuitWaitMs)) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}
