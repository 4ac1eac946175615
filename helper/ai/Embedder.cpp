#include "ai/Embedder.h"

#include "recall/VectorIndex.h"
#include "store/Store.h"

#include <algorithm>
#include <cstring>

namespace mimora::helper {

namespace {

// Texts that are only blanks carry no meaning to embed.
constexpr const char* kPendingCondition =
    "NOT EXISTS (SELECT 1 FROM message_vectors v WHERE v.message_id = m.id)"
    " AND trim(m.text, ' ' || char(9, 10, 13)) <> ''";

qint64 checkedThrough(Store& store) {
    return store.setting(kEmbedCheckedThroughKey).value_or(QString()).toLongLong();
}

} // namespace

QString documentInput(const QString& messageText) {
    return QStringLiteral("search_document: ") + messageText.left(kEmbedTextChars);
}

QString queryInput(const QString& query) {
    return QStringLiteral("search_query: ") + query.left(kEmbedTextChars);
}

QByteArray vectorBlob(const std::vector<float>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()),
                      static_cast<qsizetype>(v.size() * sizeof(float)));
}

std::vector<float> vectorFromBlob(const QByteArray& blob) {
    std::vector<float> v(static_cast<size_t>(blob.size()) / sizeof(float));
    if (!v.empty())
        std::memcpy(v.data(), blob.constData(), v.size() * sizeof(float));
    return v;
}

qint64 messagesWithoutVectors(Store& store) {
    Query q = store.db().prepare(QStringLiteral("SELECT COUNT(*) FROM messages m WHERE m.id > ?1 AND ") +
                                 QLatin1String(kPendingCondition));
    q.bind(1, checkedThrough(store));
    return q.next() ? q.integer(0) : 0;
}

qint64 storedVectorCount(Store& store) {
    Query q = store.db().query("SELECT COUNT(*) FROM message_vectors");
    return q.next() ? q.integer(0) : 0;
}

EmbedReport embedMissing(Store& store, const OllamaClient& ollama, const QString& model,
                         int batchSize) {
    EmbedReport report;
    // The job runs every few minutes over a history of any size, so it starts where the
    // last run's committed batches end (a changed text moves that point back), and walks
    // by id: a message that cannot be embedded now is not asked for again in this run.
    qint64 after = checkedThrough(store);
    const QString sql = QStringLiteral("SELECT m.id, m.text FROM messages m WHERE m.id > ?1 AND ") +
                        QLatin1String(kPendingCondition) + QStringLiteral(" ORDER BY m.id LIMIT ?2");
    for (;;) {
        std::vector<qint64> ids;
        QStringList texts;
        QStringList inputs;
        {
            Query q = store.db().prepare(sql);
            q.bind(1, after).bind(2, qint64{batchSize});
            while (q.next()) {
                ids.push_back(q.integer(0));
                texts << q.text(1);
                inputs << documentInput(texts.back());
            }
        }
        if (ids.empty())
            return report;
        after = ids.back();
        auto vectors = ollama.embed(model, inputs, kEmbedBatchTimeoutMs);
        if (!vectors) {
            report.stoppedBy = vectors.error;
            return report;
        }
        Transaction t(store.db());
        qint64 checked = ids.back();
        for (size_t i = 0; i < ids.size(); ++i) {
            std::vector<float>& v = (*vectors.value)[i];
            normalize(v);
            // The text may have changed or the message gone since it was read; such a
            // message is left for the next run.
            store.db()
                .query("INSERT INTO message_vectors (message_id, model, vector)"
                       " SELECT ?1, ?2, ?3"
                       " WHERE EXISTS (SELECT 1 FROM messages WHERE id = ?1 AND text = ?4)"
                       " ON CONFLICT (message_id) DO NOTHING")
                .bind(1, ids[i])
                .bind(2, model)
                .bindBlob(3, vectorBlob(v))
                .bind(4, texts[static_cast<qsizetype>(i)])
                .run();
            if (store.db().changes() == 1)
                ++report.embedded;
            else
                checked = std::min(checked, ids[i] - 1);
        }
        store.setSetting(kEmbedCheckedThroughKey, QString::number(checked));
        t.commit();
    }
}

} // namespace mimora::helper
