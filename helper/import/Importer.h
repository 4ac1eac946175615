#pragma once

#include "import/ImportReport.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace mimora::helper {

class Store;

// How far an import has come, for a progress line.
struct ImportProgress {
    std::uint64_t bytesRead = 0;
    std::int64_t conversations = 0;
};

// The sources an export can come from.
bool isImportSource(const QString& source);

// Reads the export at `path` (a ZIP archive, a folder or a single file) of `source`
// ("chatgpt", "claude", "gemini", "codex") into `store`, one conversation in memory at a
// time, committed in batches of whole conversations. `progress`, when set, is called
// after each conversation.
ImportReport importExport(const QString& source, const QString& path, Store& store,
                          const std::function<void(const ImportProgress&)>& progress = {});

} // namespace mimora::helper
