/*
 * Table tests for the rules behind the local AI setup: finding the archive's sum in a published
 * checksum list, keeping unpacked entries and link targets inside their folder, which download
 * URLs pass and the curl arguments built for one, matching model names in `ollama list` output, a
 * byte ring keeping the tail of a tool's output, and where an ollama executable came from together
 * with the systemd unit written for it. Each test feeds strings or bytes in and compares the
 * result case by case.
 */
#include "localai/ArchiveUnpack.h"
#include "localai/ChecksumList.h"
#include "localai/OllamaInstall.h"
#include "localai/OllamaService.h"
#include "localai/OllamaTools.h"
#include "localai/OutputTail.h"

#include <gtest/gtest.h>

using namespace mimora;

namespace {
// 64 characters, the length of a SHA-256 hex digest; the letters are arbitrary but different, so a
// wrong pick shows.
const QByteArray kSum(64, 'a');
const QByteArray kOther(64, 'b');
} // namespace

// A "./" prefix and the "*" binary marker are both accepted, as is a CRLF line end, and an
// uppercase digest comes back lowercase. The name must match exactly, so ".sig" and a "./x/"
// folder miss; a name listed twice with different sums gives nothing rather than a guess.
TEST(LocalAiRules, ChecksumListNamesTheArchiveOrNothing) {
    const QString name = "ollama-linux-amd64.tar.zst";
    const struct {
        QByteArray list;
        std::optional<QByteArray> sum;
    } cases[] = {
        {kSum + "  ./ollama-linux-amd64.tar.zst\n" + kOther + "  ./ollama-linux-arm64.tar.zst\n", kSum},
        {kOther + "  ollama-linux-arm64.tar.zst\n" + kSum + " *ollama-linux-amd64.tar.zst\r\n", kSum},
        {kSum.toUpper() + "  ollama-linux-amd64.tar.zst\n", kSum},
        {kSum + "  ./ollama-linux-amd64.tar.zst.sig\n", std::nullopt}, // another file
        {kSum + "  ./x/ollama-linux-amd64.tar.zst\n", std::nullopt},
        {kSum.left(63) + "  ollama-linux-amd64.tar.zst\n", std::nullopt}, // too short
        {kSum + "  ollama-linux-amd64.tar.zst\n" + kOther + "  ollama-linux-amd64.tar.zst\n", std::nullopt},
        {"<html>rate limited</html>", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checksumFor(QString::fromUtf8(c.list), name), c.sum) << c.list.constData();
}

// Absolute paths, empty paths and any ".." component are refused; "./" alone is allowed and "..x"
// is an ordinary name.
TEST(LocalAiRules, ArchiveEntriesStayInsideTheirFolder) {
    const struct {
        const char* name;
        bool safe;
    } paths[] = {{"bin/ollama", true}, {"./lib/ollama/libggml.so", true}, {"/etc/passwd", false},
                 {"../escape", false}, {"lib/../../escape", false}, {"", false}, {"./", true},
                 {"lib/..x/ok", true}};
    for (const auto& p : paths)
        EXPECT_EQ(isSafeEntryPath(p.name), p.safe) << p.name;

    // Targets resolve from the link's folder: "lib/ollama/cuda" plus "../libggml.so" is
    // lib/ollama/libggml.so, inside; "lib/ollama" plus "../../../etc/passwd" climbs one level past
    // the root, and ".." from the top level leaves it too.
    const struct {
        const char* link;
        const char* target;
        bool safe;
    } links[] = {{"lib/ollama/libcudart.so", "libcudart.so.12.4", true},
                 {"lib/ollama/cuda/libx.so", "../libggml.so", true},
                 {"bin/ollama-link", "../lib/ollama/runner", true},
                 {"lib/ollama/evil", "../../../etc/passwd", false},
                 {"evil", "/etc/passwd", false},
                 {"evil", "..", false}};
    for (const auto& l : links)
        EXPECT_EQ(isSafeLinkTarget(l.link, l.target), l.safe) << l.link << " -> " << l.target;
}

TEST(LocalAiRules, DownloadsComeOverHttpsOrFromThisMachine) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {{"https://github.com/ollama/ollama/releases/latest/download/sha256sum.txt", true},
                 {"http://github.com/ollama/ollama/releases/latest/download/sha256sum.txt", false},
                 {"http://127.0.0.1:8080/x.tar.zst", true},
                 {"http://localhost/x.tar.zst", true},
                 {"http://127.0.0.1.example.com/x", false},
                 {"ftp://127.0.0.1/x", false},
                 {"file:///tmp/x.tar.zst", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isAcceptableDownloadUrl(c.url), c.ok) << c.url;
    // A redirect may never leave HTTPS, even from a plain loopback address.
    const QStringList args = downloadArguments("https://example.org/a", "/tmp/x/a", 120);
    // curl's --proto and --proto-redir limit the first request and any redirect it follows to
    // HTTPS; they must stand as four adjacent arguments.
    EXPECT_EQ(args.mid(args.indexOf("--proto"), 4), QStringList({"--proto", "=https", "--proto-redir", "=https"}));
    // The output file comes last but one, with the URL as the final argument.
    EXPECT_EQ(args.mid(args.size() - 3), QStringList({"-o", "/tmp/x/a", "https://example.org/a"}));
}

// A model matches by the name before the colon, case-sensitively: "llama3.2" matches
// "llama3.2:1b", "Llama3.2" does not, and an error text instead of a table matches nothing.
TEST(LocalAiRules, ModelListMatchesByNamePart) {
    const QString list = "NAME                       ID              SIZE      MODIFIED\n"
                         "nomic-embed-text:latest    0a109f422b47    274 MB    2 days ago\n"
                         "llama3.2:1b                baf6a787fdff    1.3 GB    2 days ago\n";
    EXPECT_TRUE(modelListContains(list, "nomic-embed-text"));
    EXPECT_TRUE(modelListContains(list, "llama3.2")); // any tag counts
    EXPECT_FALSE(modelListContains(list, "Llama3.2"));
    EXPECT_FALSE(modelListContains("Error: could not connect to ollama app, is it running?", "llama3.2"));
}

TEST(LocalAiRules, OutputTailKeepsTheLastBytesAcrossAnyChunking) {
    // A repainted progress line ending in "\r"; its non-ASCII bytes let a ring boundary fall
    // inside a character. Each copy is followed by its index, so the stream ends in "199".
    const QByteArray progress = "pulling 8eeb52dfb3bb:  45% \xe2\x96\x95\xe2\x96\x88\xe2\x96\x88 900 MB/2.0 GB\r";
    QByteArray all;
    for (int i = 0; i < 200; ++i)
        all += progress + QByteArray::number(i);
    const struct {
        const char* what;
        qsizetype capacity;
        qsizetype chunk;
    } cases[] = {
        {"fits whole", all.size() + 1, 7},
        {"wraps in small chunks", 300, 7},
        {"wraps in chunks that end at the ring's end", 300, 100},
        {"a chunk larger than the ring", 300, 1000},
        {"one byte at a time", 64, 1},
    };
    for (const auto& c : cases) {
        OutputTail tail(c.capacity);
        for (qsizetype at = 0; at < all.size(); at += c.chunk)
            tail.append(all.mid(at, c.chunk));
        // Whatever the chunking, the ring holds exactly the last min(total, capacity) bytes.
        EXPECT_EQ(tail.bytes(), all.right(std::min(all.size(), c.capacity))) << c.what;
        EXPECT_EQ(tail.truncated(), c.capacity < all.size()) << c.what;
        // A character cut at the front is left out; the rest reads as text.
        const QString text = tail.text();
        EXPECT_FALSE(text.isEmpty()) << c.what;
        EXPECT_TRUE(text.endsWith("199")) << c.what;
        // The text must be a suffix of the whole decoded stream, so at most a cut character at the
        // front was dropped.
        EXPECT_TRUE(QString::fromUtf8(all).endsWith(text)) << c.what;
    }
    OutputTail broken(16);
    // 0xff and 0xfe never occur in UTF-8, so the 10 bytes cannot be text and text() gives an empty
    // string rather than a lossy one.
    broken.append("ok \xff\xfe end");
    EXPECT_EQ(broken.text(), QString()); // not UTF-8 after all
}

// The prefix must match as a whole folder: "/home/u/.localx" is elsewhere, while
// "/home/u/.local/../.local" resolves into it. An ollama beside one of the listed brew executables
// is Homebrew's; system folders are elsewhere.
TEST(LocalAiRules, OnlyAnOllamaMimoraOrHomebrewInstalledGetsAServiceWhoseCommandSurvivesQuoting) {
    const QString prefix = "/home/u/.local";
    const QStringList brews = {"/home/linuxbrew/.linuxbrew/bin/brew", "/home/u/.linuxbrew/bin/brew"};
    const struct {
        const char* path;
        OllamaOrigin origin;
    } origins[] = {
        {"/home/u/.local/bin/ollama", OllamaOrigin::mimora},
        {"/home/u/.local/../.local/bin/ollama", OllamaOrigin::mimora},
        {"/home/u/.localx/bin/ollama", OllamaOrigin::elsewhere},
        {"/home/linuxbrew/.linuxbrew/bin/ollama", OllamaOrigin::homebrew},
        {"/usr/local/bin/ollama", OllamaOrigin::elsewhere},
        {"/usr/bin/ollama", OllamaOrigin::elsewhere},
    };
    for (const auto& c : origins)
        EXPECT_EQ(ollamaOrigin(c.path, prefix, brews), c.origin) << c.path;

    // systemd reads backslashes, quotes, specifiers and variables in ExecStart=: each is
    // escaped, so the unit runs exactly this file.
    const std::optional<QString> unit = ollamaServiceUnit(R"(/home/a "b"/100%/$HOME\x/bin/ollama)");
    ASSERT_TRUE(unit.has_value());
    EXPECT_TRUE(unit->contains(QString(R"(ExecStart="/home/a \"b\"/100%%/$$HOME\\x/bin/ollama" serve)") + "\n"))
        << unit->toStdString();
    EXPECT_TRUE(unit->contains("\n[Install]\nWantedBy=default.target\n"));
    // A newline in the path would start a second directive in the unit, so no unit is produced.
    EXPECT_FALSE(ollamaServiceUnit("/home/u/bin/oll\nExecStartPre=/bin/rm -rf /home/u/ama").has_value());
    // A relative path gives no unit either.
    EXPECT_FALSE(ollamaServiceUnit("bin/ollama").has_value());
}
