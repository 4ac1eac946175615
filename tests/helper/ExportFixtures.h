#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace mimora::test {

// One file of an export: its path inside the archive or folder, and its bytes.
using ExportFile = std::pair<QString, QByteArray>;

// Writes a ZIP archive (deflated, as the services make them) with libarchive.
void writeZip(const QString& path, const std::vector<ExportFile>& files);

// A ChatGPT conversation of the newest shape (no `children`) with `exchanges` user and
// assistant message pairs in one thread; message ids are "<id>-u<n>" and "<id>-a<n>".
QByteArray chatGptConversation(const QString& id, int exchanges, const QString& title = {});
// A JSON array of the given elements.
QByteArray jsonArray(const std::vector<QByteArray>& elements);

// A Claude conversation with `exchanges` human and assistant message pairs.
QByteArray claudeConversation(const QString& uuid, int exchanges);

} // namespace mimora::test
