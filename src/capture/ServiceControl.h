#pragma once

#include <QString>
#include <QStringList>

namespace mimora {

class Clock;
struct Profile;

inline const QString kCaptureAgentLabel = QStringLiteral("ai.mimora.capture");

// "gui/<uid>/ai.mimora.capture" and "gui/<uid>".
QString serviceTarget(const Profile& profile);
QString domainTarget(const Profile& profile);

// Whether launchctl's words say the service is unknown to it.
bool mentionsServiceNotFound(const QString& output);

// Runs launchctl with an argument vector; its merged output, or the empty text.
QString runLaunchctl(const Profile& profile, const QStringList& arguments);

// True when the service manager knows the capture agent.
bool isCaptureServiceLoaded(const Profile& profile);

// Restarts the capture agent (forced: stop and unload it first), registering it again
// when the service manager does not know it. Returns every command's output, in order.
QString restartCaptureService(const Profile& profile, Clock& clock, bool force);

void stopCaptureService(const Profile& profile);

// Starts the capture agent right after setup without waiting: kickstart, register,
// kickstart, each launched and left to run.
void kickstartCaptureAgent(const Profile& profile);

} // namespace mimora
