/*
 * Answers a search by combining full-text hits with the messages nearest in meaning, using
 * reciprocal rank fusion. hybridSearch asks SemanticSearch for nearest message ids and, when there
 * is no semantic searcher, a non-positive limit or no nearest ids, returns the plain ranked
 * full-text search with every hit marked "words". Otherwise it runs a wider full-text search,
 * turns each nearest id into a hit, keys both lists by session and sequence, fuses them, and marks
 * each hit by which halves found it. SemanticSearch keeps one vector index behind a mutex and
 * reopens it whenever the stored vectors' fingerprint changes.
 */
#include "recall/HybridSearch.h"

#include "ai/Embedder.h"
#include "store/Store.h"

#include <QHash>
#include <QSet>
#include <QJsonObject>
#include <algorithm>

namespace mimora::helper {

namespace {

// Both halves produce hits for the same message under the same key, e.g. "abc\n7" for seq 7 of
// session "abc", so a message found twice is merged rather than listed twice.
QString hitKey(const QJsonObject& hit) {
    return hit.value(QStringLiteral("session_id")).toString() + QLatin1Char('\n') +
           QString::number(hit.value(QStringLiteral("seq")).toInteger());
}

// Used on every path where only the full-text half ran, so every returned hit still carries the
// found_by field.
SearchResult foundByWordsAlone(SearchResult result) {
    QJsonArray marked;
    for (const QJsonValue& v : result.hits) {
        QJsonObject hit = v.toObject();
        hit.insert(kFoundByField, foundByText(true, false));
        marked.append(hit);
    }
    result.hits = marked;
    return result;
}

} // namespace

QString foundByText(bool byWords, bool byMeaning) {
    if (byWords && byMeaning)
        return QStringLiteral("both");
    return byWords ? QStringLiteral("words") : QStringLiteral("meaning");
}

// Example with k = 60, rankings [A, B] and [B, C]: A gets 1/61, B gets 1/62 + 1/61, C gets 1/62,
// so the order is B, A, C. An item repeated within one ranking collects a share for each position.
QStringList fuseRankings(const std::vector<QStringList>& rankings, int k) {
    QHash<QString, double> score;
    QStringList order;
    for (const QStringList& ranking : rankings)
        for (qsizetype i = 0; i < ranking.size(); ++i) {
            auto it = score.find(ranking[i]);
            if (it == score.end()) {
                it = score.insert(ranking[i], 0.0);
                order << ranking[i];
            }
            *it += 1.0 / double(k + i + 1);
        }
    // stable_sort keeps equal scores in the order items were first seen; every key in `order` is
    // already in `score`, so the lookups add nothing.
    std::stable_sort(order.begin(), order.end(),
                     [&](const QString& a, const QString& b) { return score[a] > score[b]; });
    return order;
}

SemanticSearch::SemanticSearch(std::optional<OllamaClient> ollama, QString indexFolder)
    : ollama_(std::move(ollama)), indexFolder_(std::move(indexFolder)) {}

std::vector<qint64> SemanticSearch::nearestMessages(Store& store, const QString& query, int k) {
    std::vector<qint64> out;
    // No model client or a non-positive k gives an empty list, which hybridSearch treats as "no
    // meaning half".
    if (!ollama_ || k <= 0)
        return out;
    // Without stored vectors nothing is asked of the model server.
    const VectorFingerprint stored = storedVectorsFingerprint(store);
    if (stored.count == 0)
        return out;
    auto embedded = ollama_->embed(kEmbeddingModel, {queryInput(query)}, kEmbedQueryTimeoutMs);
    if (!embedded)
        return out;
    // One input was sent, so the first embedding is the query's; it is normalized before comparing
    // against the index.
    std::vector<float> v = std::move(embedded.value->front());
    normalize(v);
    // The lock covers both reopening and querying, since another thread may be replacing index_ at
    // the same time.
    std::lock_guard lock(indexMutex_);
    // A missing index or one built from different stored vectors is reopened; an unchanged
    // fingerprint reuses the open one.
    if (!index_ || !(index_->fingerprint() == stored))
        index_ = VectorIndex::openFor(store, indexFolder_);
    if (!index_)
        return out;
    for (const auto& [messageId, similarity] : index_->nearest(v, static_cast<size_t>(k)))
        out.push_back(messageId);
    return out;
}

SearchResult hybridSearch(Store& store, SemanticSearch* semantic, const SearchRequest& request) {
    if (!semantic || request.limit <= 0)
        return foundByWordsAlone(searchMessagesRanked(store, request));
    const std::vector<qint64> nearest =
        semantic->nearestMessages(store, request.text, std::max(kVectorCandidates, request.limit));
    if (nearest.empty())
        return foundByWordsAlone(searchMessagesRanked(store, request));

    const QList<SnippetWord> words = snippetWordsOf(request.text);
    QHash<QString, QJsonObject> hits;
    QStringList byWords;
    SearchRequest wide = request;
    // The same widening for the word side: limit 10 becomes 50 here, and the final loop cuts back
    // to the request's limit.
    wide.limit = std::max(kKeywordCandidates, request.limit);
    const SearchResult byText = searchMessagesRanked(store, wide);
    for (const QJsonValue& v : byText.hits) {
        const QJsonObject hit = v.toObject();
        byWords << hitKey(hit);
        hits.insert(byWords.back(), hit);
    }
    QStringList byMeaning;
    for (const qint64 id : nearest) {
        // Ids with no hit for this request are skipped, so they neither join the ranking nor count
        // in the ranking text.
        const auto hit = messageHit(store, id, request, words);
        if (!hit)
            continue;
        const QString key = hitKey(*hit);
        byMeaning << key;
        // A message found by both halves keeps the full-text version of its hit.
        if (!hits.contains(key))
            hits.insert(key, *hit);
    }
    const QSet<QString> wordKeys(byWords.begin(), byWords.end());
    const QSet<QString> meaningKeys(byMeaning.begin(), byMeaning.end());
    SearchResult out;
    out.ranking = byText.ranking + QStringLiteral("; fused with the %1 messages nearest in meaning")
                                       .arg(byMeaning.size());
    for (const QString& key : fuseRankings({byWords, byMeaning})) {
        // Fusion orders everything offered; only the first request.limit hits are returned.
        if (out.hits.size() >= request.limit)
            break;
        QJsonObject hit = hits.value(key);
        hit.insert(kFoundByField, foundByText(wordKeys.contains(key), meaningKeys.contains(key)));
        out.hits.append(hit);
    }
    return out;
}

} // namespace mimora::helper
