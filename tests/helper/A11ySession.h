#pragma once

#include "support/PrivateBus.h"
#include "support/VirtualDisplay.h"

#include <QProcess>
#include <QString>

namespace mimora::test {

// A desktop session of the test's own: a private session bus, a virtual X server and,
// when asked, the accessibility bus launched on them. Child processes started with
// `environment()` see only this session.
class A11ySession {
public:
    ~A11ySession();

    // Empty when all went well, else what is missing.
    QString start(bool withAccessibilityBus);
    // org.a11y.Status IsEnabled, the switch a desktop's accessibility setting flips.
    bool setAccessibilityEnabled(bool enabled);

    QProcessEnvironment environment() const;
    // Points this process (and so every helper it spawns) at the session.
    void adoptInThisProcess() const;

private:
    QString runtimeDir() const;

    PrivateBus bus_;
    VirtualDisplay x_;
    QProcess launcher_;
};

} // namespace mimora::test
