/*
 * Builds the printable summary of an import and keeps problem lines free of the words the
 * application treats as a failed run. Each problem passes through safeReportLine when it is added.
 * text() later lists at most kListedProblems of them, after the counts.
 */
#include "import/ImportReport.h"

#include <algorithm>
#include <cctype>

namespace mimora::helper {

namespace {

// Problem lines listed one by one; past this many, the rest are only counted.
constexpr std::size_t kListedProblems = 200;

// Lowercases byte by byte, so every offset in the result is the same as in the input, which
// rewordAll relies on.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Finds the word case-insensitively in a lowered copy and replaces it in the original at the same
// offset, repeating until none is left; for example, "Error: x" becomes "fault - x". A replacement
// must not itself contain the word, or the loop would never end.
void rewordAll(std::string& line, const std::string& word, const std::string& replacement) {
    for (;;) {
        const std::size_t at = lower(line).find(word);
        if (at == std::string::npos)
            return;
        line.replace(at, word.size(), replacement);
    }
}

} // namespace

// Control bytes, newlines and tabs among them, become spaces first, so one problem can never split
// into several summary lines.
std::string safeReportLine(std::string line) {
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    rewordAll(line, "error:", "fault -");
    rewordAll(line, "import failed", "import stopped");
    rewordAll(line, "traceback", "trace-back");
    return line;
}

void ImportReport::addProblem(const std::string& where, const std::string& why) {
    problems.push_back(safeReportLine(where + ": " + why));
}

QByteArray ImportReport::text() const {
    QByteArray out;
    // The imported and duplicate lines are always printed; the other counts appear only when they
    // are above zero.
    out += "Conversations imported: " + QByteArray::number(imported) + '\n';
    out += "Skipped (duplicates): " + QByteArray::number(duplicates) + '\n';
    if (messagesAdded > 0)
        out += "Messages added: " + QByteArray::number(messagesAdded) + '\n';
    if (secretsRemoved > 0)
        out += "Secrets removed: " + QByteArray::number(secretsRemoved) + '\n';
    if (empty > 0)
        out += "Skipped (nothing to keep): " + QByteArray::number(empty) + '\n';
    // For example, with 250 problems, 200 lines are listed and then "… and 50 more".
    const std::size_t listed = std::min(problems.size(), kListedProblems);
    for (std::size_t i = 0; i < listed; ++i)
        out += QByteArray::fromStdString(problems[i]) + '\n';
    if (problems.size() > listed)
        out += "… and " + QByteArray::number(static_cast<qint64>(problems.size() - listed)) +
               " more\n";
    // unreadable() counts every problem, listed or not, so in that example this line still says
    // 250.
    if (!problems.empty())
        out += "Skipped (unreadable): " + QByteArray::number(unreadable()) + '\n';
    return out;
}

} // namespace mimora::helper
