/*
 * Drives the local AI setup: find or install Ollama, make sure it is serving, pull the search and
 * chat models, then build the index, showing a progress text before each step. runFullSetup does
 * all of this; runChatModelSetup needs Ollama already installed and only pulls the chat model.
 * Each step is judged afterwards by asking Ollama itself whether it is serving and whether the
 * model is listed, not by the step's exit code. The first check that fails ends the run with its
 * message.
 */
#include "LocalAiSetup.h"

#include "LocalAiTexts.h"
#include "OllamaInstall.h"
#include "OllamaTools.h"
#include "backend/BackendRunner.h"
#include "platform/Profile.h"

namespace mimora {

namespace {

namespace text = localai_text;

// Why nothing is installed after the archive and Homebrew: an unverifiable or wrong
// download says so; everything else is the plain failure.
QString installFailure(ArchiveInstall archive) {
    switch (archive) {
    case ArchiveInstall::checksumMismatch:
        return text::checksumMismatch;
    case ArchiveInstall::checksumUnavailable:
        return text::checksumUnavailable;
    default:
        return text::installFailed;
    }
}

std::optional<QString> installOllama(const LocalAiEnv& env, QString& failure) {
    env.show(env.profile.texts.ollamaDownloading);
    const ArchiveInstall archive = installOllamaFromArchive(env.profile, env.limits);
    // failure is set before the lookups below. If neither the archive nor Homebrew yields an
    // executable, the caller therefore reports the archive's reason.
    failure = installFailure(archive);
    // The archive result alone does not decide; finding the executable does.
    if (auto exe = findOllamaExecutable(env.profile, env.limits))
        return exe;
    const auto brew = findBrew(env.profile);
    if (!brew)
        return std::nullopt;
    // Homebrew's own result is not read; the lookup afterwards decides.
    runTimed(*brew, {QStringLiteral("install"), QStringLiteral("ollama")}, env.limits.brewInstall);
    return findOllamaExecutable(env.profile, env.limits);
}

void pull(const LocalAiEnv& env, const QString& exe, const QString& model) {
    // A pull's own failure is not read: the model list afterwards decides.
    runTimed(exe, {QStringLiteral("pull"), model}, env.limits.pull);
}

void runEmbed(const LocalAiEnv& env) {
    // Nothing is run when no backend command is available.
    if (const auto command = backendCommand(env.profile, {QStringLiteral("embed")}))
        runTimed(command->first, command->second, env.limits.embed);
}

} // namespace

SetupOutcome runFullSetup(const LocalAiEnv& env) {
    std::optional<QString> exe = findOllamaExecutable(env.profile, env.limits);
    if (!exe) {
        QString failure;
        exe = installOllama(env, failure);
        if (!exe)
            return {failure};
    }
    if (!isOllamaServing(env.profile, env.limits)) {
        env.show(text::starting);
        startOllama(env.profile, env.limits, *exe, true);
        waitForOllama(env.profile, env.limits, env.clock);
    }
    // Checked again whether or not a start was attempted; if Ollama is still not serving, the run
    // ends with didNotStart.
    if (!isOllamaServing(env.profile, env.limits))
        return {text::didNotStart};

    env.show(text::downloadingSearchModel);
    pull(env, *exe, text::embeddingModel);
    if (!isModelInstalled(env.profile, env.limits, text::embeddingModel))
        return {text::searchModelFailed};
    // searchReady is signalled as soon as the embedding model is present, before the chat model is
    // pulled.
    env.searchReady();

    env.show(text::downloadingChatModel);
    // The chat model is pulled under chatModelPull but checked under chatModel.
    pull(env, *exe, text::chatModelPull);
    // A missing chat model does not stop the full setup: it is reported in the outcome's second
    // field, and indexing still runs.
    const bool chat = isModelInstalled(env.profile, env.limits, text::chatModel);

    env.show(text::indexing);
    runEmbed(env);
    return {std::nullopt, chat};
}

SetupOutcome runChatModelSetup(const LocalAiEnv& env) {
    const std::optional<QString> exe = findOllamaExecutable(env.profile, env.limits);
    if (!exe)
        return {text::notFound};
    if (!isOllamaServing(env.profile, env.limits)) {
        env.show(text::starting);
        startOllama(env.profile, env.limits, *exe, false);
        waitForOllama(env.profile, env.limits, env.clock);
    }
    if (!isOllamaServing(env.profile, env.limits))
        return {text::didNotStart};
    env.show(text::downloadingChatModel);
    pull(env, *exe, text::chatModelPull);
    if (!isModelInstalled(env.profile, env.limits, text::chatModel))
        return {text::chatModelFailed};
    return {std::nullopt, true};
}

} // namespace mimora
