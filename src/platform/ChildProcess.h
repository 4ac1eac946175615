#pragma once

#include <QByteArray>
#include <functional>

class QProcess;

namespace mimora {

// The application is stopping: every child still being waited for is told to stop (and
// killed after a short grace), its result dropped, and no new child is started. For the
// whole process; there is no way back except for tests.
void stopAllChildren();
bool childrenStopped();
void allowChildrenAgain(); // tests only: the next test starts with a running application

enum class ChildEnd {
    finished, // exited by itself (normally or by a signal)
    stopped,  // stopped because the application is stopping
    refused,  // `onOutput` refused more output: the child was stopped
};

// Waits for a started child without blocking past a stop of the application. `onOutput`,
// when given, is called whenever the child may have written something (and once at the
// end); returning false stops the child.
ChildEnd waitForChild(QProcess& process, const std::function<bool()>& onOutput = {});

// Ends a running child: SIGTERM, a short grace, then SIGKILL; returns once it is reaped.
void stopChild(QProcess& process);

} // namespace mimora
