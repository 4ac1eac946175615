#pragma once

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

namespace mimora::helper {

// What one import did, and the lines that say so. The application reads the two count
// lines by their keys, and takes any output holding "error:", "import failed" or
// "traceback" for a failed run: problem lines never carry those words.
struct ImportReport {
    std::int64_t imported = 0;   // conversations new or grown
    std::int64_t duplicates = 0; // conversations already stored whole
    std::int64_t empty = 0;      // conversations with nothing to keep
    std::int64_t messagesAdded = 0;
    std::int64_t secretsRemoved = 0; // masked out of the messages added
    std::vector<std::string> problems; // "entry: reason", one per thing not read
    std::string fatal; // set when PATH is not an export of the source at all

    void addProblem(const std::string& where, const std::string& why);
    std::int64_t unreadable() const { return static_cast<std::int64_t>(problems.size()); }

    // The summary for standard output.
    QByteArray text() const;
};

// `line` made safe to print as one line of the summary: control characters become
// blanks, and the words the application takes for failure are reworded.
std::string safeReportLine(std::string line);

} // namespace mimora::helper
