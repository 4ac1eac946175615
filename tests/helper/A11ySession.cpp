/*
 * Sets up a desktop of the test's own in three steps: start() brings up the private session bus,
 * then the virtual X server, and on request the accessibility bus launcher. After each of the
 * first two steps it points this process at what has started so far. environment() builds the
 * variables for child processes from the bus address, the display and a private runtime folder
 * under the bus's home; adoptInThisProcess() writes the matching bus, display and runtime values
 * into this process. setAccessibilityEnabled() sets the status property through dbus-send with
 * that environment, and the destructor stops the launcher if it still runs.
 */
#include "A11ySession.h"

#include "capture/AtspiBus.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <chrono>
#include <functional>
#include <thread>

namespace mimora::test {

namespace {

// Polls every 20 ms until the condition holds or timeoutMs has passed, then checks once more, so a
// condition met during the last sleep still counts; with timeoutMs 0 the condition is evaluated
// exactly once.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

} // namespace

A11ySession::~A11ySession() {
    // Asks the launcher to end, waits up to 3 s, and only then kills it, waiting again so the
    // process has exited before the QProcess member is destroyed.
    if (launcher_.state() != QProcess::NotRunning) {
        launcher_.terminate();
        if (!launcher_.waitForFinished(3000))
            launcher_.kill();
        launcher_.waitForFinished(3000);
    }
}

QString A11ySession::start(bool withAccessibilityBus) {
    if (!bus_.start())
        return QStringLiteral("no dbus-daemon");
    // Adopted after each piece starts, so the later steps in this process (the display start, then
    // the bus probe below) see the new session bus address, and after the second call the display
    // too.
    adoptInThisProcess();
    if (const QString failed = x_.start(); !failed.isEmpty())
        return failed;
    adoptInThisProcess();
    if (!withAccessibilityBus)
        return {};

    const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    // A missing launcher becomes a reason string rather than an error, in line with start()
    // returning what is missing.
    if (!QFile::exists(launcher))
        return QStringLiteral("no at-spi-bus-launcher");
    launcher_.setProcessEnvironment(environment());
    launcher_.start(launcher, {QStringLiteral("--launch-immediately")});
    // The probe runs in this process and so relies on adoptInThisProcess() having set the bus
    // address; any state other than Unreachable within 10 s counts as up.
    if (!waitFor(
            [] {
                return helper::capture::probeAccessibilityBus().state !=
                       helper::capture::BusAccess::State::Unreachable;
            },
            10000))
        return QStringLiteral("the accessibility bus did not come up");
    return {};
}

bool A11ySession::setAccessibilityEnabled(bool enabled) {
    QProcess send;
    send.setProcessEnvironment(environment());
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
                enabled ? QStringLiteral("variant:boolean:true")
                        : QStringLiteral("variant:boolean:false")});
    // True only if dbus-send finishes within 5 s and exits with 0; a process that never started
    // also fails waitForFinished.
    return send.waitForFinished(5000) && send.exitCode() == 0;
}

QString A11ySession::runtimeDir() const {
    // Created and restricted to owner read, write and execute on every call, so each caller gets a
    // folder that exists whichever of environment() or adoptInThisProcess() runs first.
    const QString dir = bus_.home.path() + QStringLiteral("/run");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner);
    return dir;
}

QProcessEnvironment A11ySession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address);
    env.insert(QStringLiteral("DISPLAY"), x_.display);
    // An inherited accessibility bus address is dropped, so children look the bus up through the
    // private session bus.
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    // The launcher keeps its switch in settings and its bus socket in the runtime folder:
    // both private to this session.
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    // Without WAYLAND_DISPLAY the children have DISPLAY, the virtual X server, as their only
    // display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

void A11ySession::adoptInThisProcess() const {
    // Sets the bus address, display and runtime folder of environment() in this process, so
    // helpers spawned without an explicit environment inherit them.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address.toUtf8());
    qputenv("DISPLAY", x_.display.toUtf8());
    qunsetenv("AT_SPI_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
}

} // namespace mimora::test
