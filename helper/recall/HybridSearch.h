#pragma once

#include "ai/Ollama.h"
#include "recall/Search.h"
#include "recall/VectorIndex.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mimora::helper {

class Store;

// Reciprocal rank fusion: each ranking gives an item 1 / (k + rank), rank from 1; items
// in both rankings add up. Best first; ties keep the order of first appearance.
constexpr int kFusionK = 60;
QStringList fuseRankings(const std::vector<QStringList>& rankings, int k = kFusionK);

// Which half of the search found a hit, so a reader can tell why it is there: "words",
// "meaning" or "both", under this key of each hit.
inline const QString kFoundByField = QStringLiteral("found_by");
QString foundByText(bool byWords, bool byMeaning);

// How many messages each side offers to the fusion.
constexpr int kKeywordCandidates = 50;
constexpr int kVectorCandidates = 50;

// Search by meaning for the recall server: keeps the vector index for the life of the
// server and follows the stored vectors (a stale index is extended or rebuilt).
class SemanticSearch {
public:
    SemanticSearch(std::optional<OllamaClient> ollama, QString indexFolder);

    // Messages nearest in meaning to the query, best first; empty when no vector is
    // stored, or the model server cannot embed the query.
    std::vector<qint64> nearestMessages(Store& store, const QString& query, int k);

private:
    std::optional<OllamaClient> ollama_;
    QString indexFolder_;
    // Searches on several threads share the index, and its files are made on first use.
    std::mutex indexMutex_;
    std::unique_ptr<VectorIndex> index_;
};

// The full-text hits and the nearest messages fused into one ranking, when there are
// nearest messages; otherwise exactly the full-text search. Every hit says which half
// found it.
SearchResult hybridSearch(Store& store, SemanticSearch* semantic, const SearchRequest& request);

} // namespace mimora::helper
