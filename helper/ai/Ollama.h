#pragma once

#include "ai/LoopbackHttp.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mimora::helper {

// The local model server and the models this helper asks it for.
inline const QString kEmbeddingModel = QStringLiteral("nomic-embed-text");
inline const QString kChatModel = QStringLiteral("llama3.2");
inline const QString kDefaultOllamaUrl = QStringLiteral("http://127.0.0.1:11434");
// Names another local server (tests, a server on another port); loopback only.
inline constexpr const char* kOllamaUrlVariable = "MIMORA_OLLAMA_URL";

// Time limits per call. A model is loaded on its first use, which can take a while.
constexpr int kTagsTimeoutMs = 3000;
constexpr int kEmbedBatchTimeoutMs = 120000;
constexpr int kEmbedQueryTimeoutMs = 10000;
constexpr int kGenerateTimeoutMs = 60000;

enum class OllamaFailure {
    Unreachable,  // nothing answers (not installed or not running)
    ModelMissing, // the server does not have the model
    BadReply,     // an error status or a reply we cannot use
};

struct OllamaError {
    OllamaFailure kind;
    QString message;
};

template <typename T>
struct OllamaResult {
    std::optional<T> value;
    OllamaError error{OllamaFailure::BadReply, {}};
    explicit operator bool() const { return value.has_value(); }
};

// The model name the server knows that stands for `model` ("llama3.2" matches
// "llama3.2:3b"; "nomic-embed-text" matches "nomic-embed-text:latest"), or none.
std::optional<QString> installedModelName(const QStringList& serverModels, const QString& model);

class OllamaClient {
public:
    // The server named by MIMORA_OLLAMA_URL, else the default; none (with the reason) when
    // that names anything but a loopback HTTP address.
    static std::optional<OllamaClient> fromEnvironment(QString* error);
    explicit OllamaClient(LoopbackEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

    // Names of the installed models.
    OllamaResult<QStringList> models() const;
    // One vector per input, in order.
    OllamaResult<std::vector<std::vector<float>>> embed(const QString& model,
                                                        const QStringList& inputs,
                                                        int timeoutMs) const;
    // The whole answer to one prompt.
    OllamaResult<QString> generate(const QString& model, const QString& prompt,
                                   int timeoutMs = kGenerateTimeoutMs) const;

private:
    LoopbackEndpoint endpoint_;
};

} // namespace mimora::helper
