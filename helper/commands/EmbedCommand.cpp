#include "commands/AiCommands.h"

#include "ai/Embedder.h"
#include "ai/Ollama.h"
#include "commands/CommandStore.h"
#include "recall/VectorIndex.h"

namespace mimora::helper {

namespace {

QByteArray waiting(qint64 n) {
    return QByteArray::number(n) + (n == 1 ? " message waits" : " messages wait");
}

} // namespace

CommandResult embedCommand(const QStringList& args, const Profile& profile) {
    if (args.size() != 1)
        return {kExitUsage, {}, "error: usage: embed\n"};
    Store store = openCommandStore(profile);
    const qint64 pending = messagesWithoutVectors(store);
    const QString indexFolder = vectorIndexFolderOf(databasePathOf(profile));
    if (pending == 0) {
        // Keeps the index current even when a run before was stopped before writing it.
        VectorIndex::openFor(store, indexFolder);
        return {kExitOk,
                "Nothing to embed: every message with text has its vector (" +
                    QByteArray::number(storedVectorCount(store)) + " in all).\n",
                {}};
    }
    QString error;
    const auto ollama = OllamaClient::fromEnvironment(&error);
    if (!ollama)
        return {kExitFailed, {}, "error: " + error.toUtf8() + '\n'};

    // Without the server or the model there is nothing this job can do; that is the state
    // before Local AI is set up, not a failure.
    const auto models = ollama->models();
    if (!models)
        return {kExitOk,
                "Local AI is not set up: Ollama does not answer (" + models.error.message.toUtf8() +
                    "); nothing embedded, " + waiting(pending) + ".\n",
                {}};
    if (!installedModelName(*models.value, kEmbeddingModel))
        return {kExitOk,
                "The search model " + kEmbeddingModel.toUtf8() +
                    " is not installed in Ollama; nothing embedded, " + waiting(pending) + ".\n",
                {}};

    const EmbedReport report = embedMissing(store, *ollama, kEmbeddingModel);
    VectorIndex::openFor(store, indexFolder);
    const qint64 left = messagesWithoutVectors(store);
    QByteArray line = "Embedded " + QByteArray::number(report.embedded) +
                      (report.embedded == 1 ? " message" : " messages");
    if (!report.stoppedBy)
        return {kExitOk, line + "; " + QByteArray::number(storedVectorCount(store)) +
                             " searchable by meaning.\n", {}};
    if (report.stoppedBy->kind == OllamaFailure::ModelMissing)
        return {kExitOk,
                line + ", then the search model " + kEmbeddingModel.toUtf8() +
                    " was gone; " + waiting(left) + ".\n",
                {}};
    // Stopped early: what was embedded is kept, and the next run goes on from there.
    return {kExitFailed,
            line + ", then stopped; " + waiting(left) + " for the next run.\n",
            "error: Ollama failed: " + report.stoppedBy->message.toUtf8() + '\n'};
}

} // namespace mimora::helper
