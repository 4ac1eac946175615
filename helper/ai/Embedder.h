#pragma once

#include "ai/Ollama.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace mimora::helper {

class Store;

// Messages per request to the model server, each batch committed on its own: a killed
// run loses at most the batch in flight.
constexpr int kEmbedBatchMessages = 32;
// Long messages are cut before embedding; the model reads only their start anyway.
constexpr qsizetype kEmbedTextChars = 6000;

// The embedding model is trained with these task prefixes for stored texts and queries.
QString documentInput(const QString& messageText);
QString queryInput(const QString& query);

// Stored form of a vector: its 32-bit floats in this machine's byte order.
QByteArray vectorBlob(const std::vector<float>& v);
std::vector<float> vectorFromBlob(const QByteArray& blob);

// How far the embed job has looked (message ids), in the settings table.
inline const QString kEmbedCheckedThroughKey = QStringLiteral("embed_checked_through");

// Messages with text that have no vector yet.
qint64 messagesWithoutVectors(Store& store);
qint64 storedVectorCount(Store& store);

struct EmbedReport {
    qint64 embedded = 0;
    std::optional<OllamaError> stoppedBy; // the failure that ended the run early
};

// Embeds every message with text that has no vector, oldest first, batch by batch; stops
// at the first failing batch (what was committed stays).
EmbedReport embedMissing(Store& store, const OllamaClient& ollama, const QString& model,
                         int batchSize = kEmbedBatchMessages);

} // namespace mimora::helper
