#pragma once

#include "sources/ByteSource.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mimora::helper {

// The files of an export, however it came: a ZIP archive (read entry by entry, nothing
// extracted to disk), a folder (walked recursively without following links; ZIP archives
// in it are walked too, as batches of one export), or a single file.
class ExportWalker {
public:
    enum class Kind { Missing, File, Zip, Folder };

    // Names are paths inside the export with '/' separators; for a single file, its name.
    using Wanted = std::function<bool(const std::string& name)>;
    using Visit = std::function<void(const std::string& name, sources::ByteSource& bytes)>;

    struct Walk {
        bool complete = true; // false when the walk broke off
        std::string failure;  // why, naming the entry
        std::size_t entries = 0;           // every entry seen, wanted or not
        std::vector<std::string> examples; // the first few names seen
    };

    explicit ExportWalker(const QString& path);
    Kind kind() const { return kind_; }

    // Calls `visit` for each wanted entry in the export's order. An entry read to its end
    // or not, the walk moves on.
    Walk walk(const Wanted& wanted, const Visit& visit);

    // Bytes read from wanted entries so far, for progress reports.
    std::uint64_t bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

private:
    void walkZip(const std::string& file, const std::string& prefix, const Wanted& wanted,
                 const Visit& visit, Walk& walk);
    void walkFile(const std::string& file, const std::string& name, const Visit& visit,
                  Walk& walk);

    QString path_;
    Kind kind_ = Kind::Missing;
    std::atomic<std::uint64_t> bytesRead_{0};
};

// Whether a file starts like a ZIP archive.
bool looksLikeZip(const std::string& file);

} // namespace mimora::helper
