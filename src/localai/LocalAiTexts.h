#pragma once

#include <QString>

// The words of the local AI setup. The download's size is a fact of the system and lives
// with the profile's texts.
namespace mimora::localai_text {

inline const QString starting = QStringLiteral("Starting Ollama…");
inline const QString downloadingSearchModel = QStringLiteral("Downloading search model (~274 MB)…");
inline const QString downloadingChatModel = QStringLiteral("Downloading smart-title model (~2 GB)…");
inline const QString indexing = QStringLiteral("Indexing your conversations…");

inline const QString installFailed = QStringLiteral("Install failed. Install Ollama, then try again.");
inline const QString didNotStart = QStringLiteral("Ollama did not start. Open Ollama, then try again.");
inline const QString searchModelFailed = QStringLiteral("Search model download failed. Try again.");
inline const QString notFound = QStringLiteral("Ollama not found. Try the full setup.");
inline const QString chatModelFailed = QStringLiteral("Smart-title model download failed. Try again.");

// An unverified download is never unpacked; these say why nothing was installed.
inline const QString checksumMismatch =
    QStringLiteral("Ollama's download did not match its published checksum, so nothing was installed. Try again.");
inline const QString checksumUnavailable =
    QStringLiteral("Could not fetch Ollama's published checksum, so nothing was installed. Try again.");

inline const QString embeddingModel = QStringLiteral("nomic-embed-text");
inline const QString chatModelPull = QStringLiteral("llama3.2:3b");
inline const QString chatModel = QStringLiteral("llama3.2");

} // namespace mimora::localai_text
