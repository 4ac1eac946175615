/*
 * Finds Ollama, gets its server running and reads its model list. listModelsStartingServer locates
 * the executable and asks `ollama list`. If that fails, it calls startOllama and then
 * waitForOllama, and asks once more. startOllama tries the user service, then the application,
 * then a background server, then Homebrew's service, and stops at the first that applies.
 * waitForOllama polls isOllamaServing, pausing through the supplied Clock.
 */
#include "OllamaTools.h"

#include "OllamaService.h"
#include "platform/Clock.h"
#include "platform/Profile.h"

#include <QFileInfo>

namespace mimora {

namespace {

bool isExecutable(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

// The profile's places are accepted on existence alone, in order. The `which` answer must also be
// an absolute path to an executable regular file, so a message such as "ollama not found" is never
// returned as a path.
std::optional<QString> findOllamaExecutable(const Profile& profile, const LocalAiLimits& limits) {
    for (const QString& path : profile.ollamaExecutables)
        if (QFileInfo::exists(path))
            return path;
    const QString named =
        runTimed(profile.which, {QStringLiteral("ollama")}, limits.quick).output.trimmed();
    // Only a real program is run later, never whatever text came back.
    if (!named.isEmpty() && QFileInfo(named).isAbsolute() && isExecutable(named))
        return named;
    return std::nullopt;
}

std::optional<QString> findOllamaApp(const Profile& profile) {
    for (const QString& path : profile.ollamaAppPaths)
        if (QFileInfo::exists(path))
            return path;
    return std::nullopt;
}

std::optional<QString> findBrew(const Profile& profile) {
    for (const QString& path : profile.brewExecutables)
        if (QFileInfo::exists(path))
            return path;
    return std::nullopt;
}

// Readiness means any non-empty answer. -f makes an HTTP error print nothing, and --max-time 2
// bounds curl itself in addition to limits.probe.
bool isOllamaServing(const Profile& profile, const LocalAiLimits& limits) {
    const TimedResult r = runTimed(profile.curl,
                                   {QStringLiteral("-sf"), QStringLiteral("--max-time"), QStringLiteral("2"),
                                    profile.ollamaReadinessUrl},
                                   limits.probe);
    return !r.output.trimmed().isEmpty();
}

// Runs at most kReadinessProbes probes, with kReadinessPause seconds after each failed one: about
// 15 seconds plus the probes' own time. It returns quietly either way, so callers learn the
// outcome by asking again.
void waitForOllama(const Profile& profile, const LocalAiLimits& limits, Clock& clock) {
    for (int i = 0; i < kReadinessProbes; ++i) {
        if (isOllamaServing(profile, limits))
            return;
        clock.sleep(kReadinessPause);
    }
}

void startOllama(const Profile& profile, const LocalAiLimits& limits, const QString& executable, bool allowBrew) {
    // A service is only installed for an Ollama that Mimora or Homebrew installed. If installing
    // it fails, the fallbacks below still run.
    if (ollamaOrigin(executable, profile.ollamaInstallPrefix, profile.brewExecutables) != OllamaOrigin::elsewhere &&
        installOllamaService(profile, limits, executable))
        return;
    if (const auto app = findOllamaApp(profile)) {
        runTimed(profile.open, {QStringLiteral("-g"), *app}, limits.quick);
        return;
    }
    // An empty serve-argument list in the profile skips running the executable directly.
    if (!profile.ollamaServeArguments.isEmpty()) {
        startInBackground(executable, profile.ollamaServeArguments);
        return;
    }
    if (!allowBrew)
        return;
    if (const auto brew = findBrew(profile))
        runTimed(*brew, {QStringLiteral("services"), QStringLiteral("start"), QStringLiteral("ollama")}, limits.quick);
}

// This is a substring test, so "llama3.2" is found in a list that names "llama3.2:3b".
bool modelListContains(const QString& listOutput, const QString& model) {
    return listOutput.contains(model, Qt::CaseSensitive);
}

bool isModelInstalled(const Profile& profile, const LocalAiLimits& limits, const QString& model) {
    const auto exe = findOllamaExecutable(profile, limits);
    if (!exe)
        return false;
    return modelListContains(runTimed(*exe, {QStringLiteral("list")}, limits.quick).output, model);
}

std::optional<QString> listModelsStartingServer(const Profile& profile, const LocalAiLimits& limits, Clock& clock,
                                                bool startAnyOllama) {
    const auto exe = findOllamaExecutable(profile, limits);
    // Gives an empty text, not none, when there is no executable: there is nothing to start and
    // nothing to list.
    if (!exe)
        return QString();
    const auto list = [&]() -> std::optional<QString> {
        const TimedResult r = runTimed(*exe, {QStringLiteral("list")}, limits.quick);
        if (r.exitCode != 0)
            return std::nullopt; // "could not connect to ollama app, is it running?"
        return r.output;
    };
    if (auto models = list())
        return models;
    // Without startAnyOllama, an Ollama from elsewhere is left for the system or the user to
    // start, and the failed list gives none.
    if (!startAnyOllama &&
        ollamaOrigin(*exe, profile.ollamaInstallPrefix, profile.brewExecutables) == OllamaOrigin::elsewhere)
        return std::nullopt;
    // allowBrew is false here, so Homebrew's service is never started along this path.
    startOllama(profile, limits, *exe, false);
    waitForOllama(profile, limits, clock);
    // One more try after the wait; a second failure gives none.
    return list();
}

} // namespace mimora
