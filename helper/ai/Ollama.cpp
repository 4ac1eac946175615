#include "ai/Ollama.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace mimora::helper {

namespace {

template <typename T>
OllamaResult<T> failure(OllamaFailure kind, QString message) {
    OllamaResult<T> r;
    r.error = {kind, std::move(message)};
    return r;
}

template <typename T>
OllamaResult<T> success(T value) {
    OllamaResult<T> r;
    r.value = std::move(value);
    return r;
}

// The server's own words for an error status, when it gave any.
QString errorText(const HttpReply& reply) {
    const QString said =
        QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error")).toString();
    return said.isEmpty() ? QStringLiteral("HTTP status %1").arg(reply.status) : said;
}

template <typename T>
OllamaResult<T> statusFailure(const HttpReply& reply) {
    const QString text = errorText(reply);
    // Ollama answers 404 with "model ... not found" for a model it does not have.
    const bool missing = reply.status == 404 || text.contains(QLatin1String("not found"));
    return failure<T>(missing ? OllamaFailure::ModelMissing : OllamaFailure::BadReply, text);
}

} // namespace

std::optional<QString> installedModelName(const QStringList& serverModels, const QString& model) {
    for (const QString& name : serverModels)
        if (name == model || name.startsWith(model + QLatin1Char(':')))
            return name;
    return std::nullopt;
}

std::optional<OllamaClient> OllamaClient::fromEnvironment(QString* error) {
    const QString configured = qEnvironmentVariable(kOllamaUrlVariable);
    const QString url = configured.isEmpty() ? kDefaultOllamaUrl : configured;
    auto endpoint = parseLoopbackUrl(url);
    if (!endpoint) {
        if (error)
            *error = QStringLiteral("%1 must be http:// to this machine (127.0.0.1, ::1 or "
                                    "localhost) with no path")
                         .arg(QLatin1String(kOllamaUrlVariable));
        return std::nullopt;
    }
    return OllamaClient(*endpoint);
}

OllamaResult<QStringList> OllamaClient::models() const {
    QString error;
    const auto reply = httpRequest(endpoint_, "GET", "/api/tags", {}, kTagsTimeoutMs, &error);
    if (!reply)
        return failure<QStringList>(OllamaFailure::Unreachable, error);
    if (reply->status != 200)
        return failure<QStringList>(OllamaFailure::BadReply, errorText(*reply));
    const QJsonValue list = QJsonDocument::fromJson(reply->body).object().value(QStringLiteral("models"));
    if (!list.isArray())
        return failure<QStringList>(OllamaFailure::BadReply, QStringLiteral("no model list"));
    QStringList names;
    for (const QJsonValue& m : list.toArray()) {
        const QString name = m.toObject().value(QStringLiteral("name")).toString();
        if (!name.isEmpty())
            names << name;
    }
    return success(names);
}

OllamaResult<std::vector<std::vector<float>>> OllamaClient::embed(const QString& model,
                                                                  const QStringList& inputs,
                                                                  int timeoutMs) const {
    using Vectors = std::vector<std::vector<float>>;
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("model"), model},
                                  {QStringLiteral("input"), QJsonArray::fromStringList(inputs)}})
            .toJson(QJsonDocument::Compact);
    QString error;
    const auto reply = httpRequest(endpoint_, "POST", "/api/embed", body, timeoutMs, &error);
    if (!reply)
        return failure<Vectors>(OllamaFailure::Unreachable, error);
    if (reply->status != 200)
        return statusFailure<Vectors>(*reply);
    const QJsonArray embeddings =
        QJsonDocument::fromJson(reply->body).object().value(QStringLiteral("embeddings")).toArray();
    if (embeddings.size() != inputs.size())
        return failure<Vectors>(OllamaFailure::BadReply,
                                QStringLiteral("%1 embeddings for %2 inputs")
                                    .arg(embeddings.size())
                                    .arg(inputs.size()));
    Vectors out;
    out.reserve(static_cast<size_t>(embeddings.size()));
    for (const QJsonValue& e : embeddings) {
        const QJsonArray numbers = e.toArray();
        std::vector<float> v;
        v.reserve(static_cast<size_t>(numbers.size()));
        for (const QJsonValue& x : numbers) {
            const double d = x.toDouble(std::nan(""));
            if (!x.isDouble() || !std::isfinite(d))
                return failure<Vectors>(OllamaFailure::BadReply, QStringLiteral("a vector holds a non-number"));
            v.push_back(static_cast<float>(d));
        }
        if (v.empty() || (!out.empty() && v.size() != out.front().size()))
            return failure<Vectors>(OllamaFailure::BadReply, QStringLiteral("vectors of different sizes"));
        out.push_back(std::move(v));
    }
    return success(std::move(out));
}

OllamaResult<QString> OllamaClient::generate(const QString& model, const QString& prompt,
                                             int timeoutMs) const {
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("model"), model},
                                                      {QStringLiteral("prompt"), prompt},
                                                      {QStringLiteral("stream"), false}})
                                .toJson(QJsonDocument::Compact);
    QString error;
    const auto reply = httpRequest(endpoint_, "POST", "/api/generate", body, timeoutMs, &error);
    if (!reply)
        return failure<QString>(OllamaFailure::Unreachable, error);
    if (reply->status != 200)
        return statusFailure<QString>(*reply);
    const QJsonValue response =
        QJsonDocument::fromJson(reply->body).object().value(QStringLiteral("response"));
    if (!response.isString())
        return failure<QString>(OllamaFailure::BadReply, QStringLiteral("no response text"));
    return success(response.toString());
}

} // namespace mimora::helper
