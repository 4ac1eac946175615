/*
 * Controls the capture agent through launchctl in the user's gui domain. Targets are built from
 * the profile's uid and the agent label, and each command runs through runLaunchctl.
 * mentionsServiceNotFound reads a command's output to tell whether launchctl knows the service.
 * restartCaptureService can tear the agent down first, then kickstarts it, and registers and
 * kickstarts it again when the service is unknown. kickstartCaptureAgent launches the same three
 * commands without waiting for them or reading their output.
 */
#include "ServiceControl.h"

#include "backend/ProcessRunner.h"
#include "platform/Clock.h"
#include "platform/Profile.h"

#include <QProcess>

namespace mimora {

QString serviceTarget(const Profile& profile) {
    // For uid 501 this gives "gui/501/ai.mimora.capture".
    return QStringLiteral("gui/%1/").arg(profile.uid) + kCaptureAgentLabel;
}

QString domainTarget(const Profile& profile) { return QStringLiteral("gui/%1").arg(profile.uid); }

bool mentionsServiceNotFound(const QString& output) {
    const QString lower = output.toLower();
    // Matching is on lowercased text. Any output containing "not found" counts, which already
    // covers the first phrase.
    return lower.contains(QLatin1String("could not find service")) || lower.contains(QLatin1String("bad request")) ||
           lower.contains(QLatin1String("not found"));
}

QString runLaunchctl(const Profile& profile, const QStringList& arguments) {
    return runProcess(profile.launchctl, arguments);
}

bool isCaptureServiceLoaded(const Profile& profile) {
    // Trimming makes whitespace-only output count as empty, which reads as not loaded.
    const QString output = runLaunchctl(profile, {QStringLiteral("print"), serviceTarget(profile)}).trimmed();
    return !output.isEmpty() && !mentionsServiceNotFound(output);
}

QString restartCaptureService(const Profile& profile, Clock& clock, bool force) {
    const QString service = serviceTarget(profile);
    QStringList outputs;
    if (force) {
        // Both teardown forms are tried and their outputs kept; a failing one does not stop the
        // restart.
        outputs << runLaunchctl(profile, {QStringLiteral("bootout"), service});
        outputs << runLaunchctl(profile, {QStringLiteral("unload"), profile.captureAgentFile});
        // Waits one second through the given Clock before the kickstart.
        clock.sleep(1.0);
    }
    const QString kick = runLaunchctl(profile, {QStringLiteral("kickstart"), QStringLiteral("-k"), service});
    outputs << kick;
    // Only the kickstart's output decides whether registration is needed. Registration then tries
    // bootstrap and load, and kickstarts once more.
    if (mentionsServiceNotFound(kick)) {
        outputs << runLaunchctl(profile, {QStringLiteral("bootstrap"), domainTarget(profile), profile.captureAgentFile});
        outputs << runLaunchctl(profile, {QStringLiteral("load"), profile.captureAgentFile});
        outputs << runLaunchctl(profile, {QStringLiteral("kickstart"), QStringLiteral("-k"), service});
    }
    return outputs.join(QLatin1Char('\n'));
}

void stopCaptureService(const Profile& profile) {
    // Outputs are discarded; either command may fail without effect on the other.
    runLaunchctl(profile, {QStringLiteral("bootout"), serviceTarget(profile)});
    runLaunchctl(profile, {QStringLiteral("unload"), profile.captureAgentFile});
}

} // namespace mimora

namespace mimora {

void kickstartCaptureAgent(const Profile& profile) {
    const QString service = serviceTarget(profile);
    const QList<QStringList> steps = {
        {QStringLiteral("kickstart"), QStringLiteral("-k"), service},
        {QStringLiteral("bootstrap"), domainTarget(profile), profile.captureAgentFile},
        {QStringLiteral("kickstart"), QStringLiteral("-k"), service},
    };
    // Each step is started without waiting for the previous one, so the three commands are not
    // guaranteed to finish in order.
    for (const QStringList& arguments : steps) {
        QProcess launch;
        launch.setProgram(profile.launchctl);
        launch.setArguments(arguments);
        launch.setStandardOutputFile(QProcess::nullDevice());
        launch.setStandardErrorFile(QProcess::nullDevice());
        launch.startDetached(); // a launch failure is ignored
    }
}

} // namespace mimora
