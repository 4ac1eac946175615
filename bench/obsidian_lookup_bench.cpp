// The note lookup behind "Open in Obsidian", in a vault of 10,000 session notes, against
// the plainest walk that reads the first 2 KB of every file of the same vault, in one
// run. Both walk the whole vault for an id that is not there; the lookup also for the
// note its walk reaches last.
//
// The vault holds notes written the way the export writes them (front matter, title and
// turns, a few KB each) in per-app folders, plus an Obsidian settings folder.

#include "obsidian/NoteLookup.h"
#include "obsidian/NoteFrontMatter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace mimora;

namespace {

constexpr int kSessions = 10000;

struct Vault {
    QTemporaryDir dir;
    QString lastId; // the session whose note the finder's walk reaches last

    Vault() {
        static const char* const apps[] = {"Claude", "ChatGPT", "Codex", "Gemini"};
        for (const char* app : apps)
            QDir().mkpath(dir.path() + "/" + app);
        QDir().mkpath(dir.path() + "/.obsidian");
        QFile(dir.path() + "/.obsidian/app.json").open(QIODevice::WriteOnly);
        for (int i = 0; i < kSessions; ++i) {
            const QString id = QStringLiteral("session-%1-7f3a").arg(i, 6, 10, QLatin1Char('0'));
            const char* app = apps[i % 4];
            QByteArray note = "---\nmimora_managed: true\ntype: session\nsession_id: \"" + id.toUtf8() +
                              "\"\napp: \"" + app + "\"\ncreated: \"2026-11-02T10:00:00Z\"\nupdated: "
                              "\"2026-11-02T11:30:00Z\"\ntitle: \"Release plan " + QByteArray::number(i) +
                              "\"\n---\n\n# Release plan " + QByteArray::number(i) + "\n\n";
            for (int turn = 0; turn < 6; ++turn)
                note += "### You · 2026-11-02 10:0" + QByteArray::number(turn) +
                        "\n\nHow should the tray app pick its popover position on Wayland, and what about "
                        "multiple screens with different scale factors? " + QByteArray(300, 'x') + "\n\n";
            QFile f(dir.path() + "/" + app + "/Release plan " + QString::number(i) + ".md");
            f.open(QIODevice::WriteOnly);
            f.write(note);
        }
        // The walk's order is the file system's: the note it reaches last is found by
        // walking the same way once.
        lastId = lastInWalk();
    }

    QString lastInWalk() const {
        std::vector<std::pair<QString, QString>> order;
        walkOrder(QFile::encodeName(dir.path()), {}, order);
        return order.empty() ? QString() : order.back().second;
    }

    static void walkOrder(const QByteArray& folder, const QByteArray& relative,
                          std::vector<std::pair<QString, QString>>& out) {
        // Mirrors the finder: readdir order, depth first, hidden entries left out.
        DIR* d = ::opendir(folder.constData());
        if (!d)
            return;
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const QByteArray path = folder + '/' + e->d_name;
            if (e->d_type == DT_DIR) {
                walkOrder(path, relative + e->d_name + '/', out);
                continue;
            }
            QFile f(QFile::decodeName(path));
            f.open(QIODevice::ReadOnly);
            const QByteArray head = f.read(200);
            const qsizetype at = head.indexOf("session_id: \"");
            if (at >= 0) {
                const qsizetype end = head.indexOf('"', at + 13);
                out.emplace_back(QFile::decodeName(relative + e->d_name), QString::fromUtf8(head.mid(at + 13, end - at - 13)));
            }
        }
        ::closedir(d);
    }
};

Vault& vault() {
    static Vault v;
    return v;
}

void BM_Lookup_Missing(benchmark::State& state) {
    const QString root = vault().dir.path();
    for (auto _ : state)
        benchmark::DoNotOptimize(findNote(root, NoteKind::session, QStringLiteral("no-such-session")));
}

void BM_Lookup_LastNote(benchmark::State& state) {
    const QString root = vault().dir.path();
    const QString id = vault().lastId;
    if (!findNote(root, NoteKind::session, id)) {
        state.SkipWithError("the last note was not found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(findNote(root, NoteKind::session, id));
}

// The plain walk: every regular file of the vault, its first 2 KB read and nothing
// looked at.
void BM_PlainWalk_First2KB(benchmark::State& state) {
    const std::filesystem::path root = QFile::encodeName(vault().dir.path()).toStdString();
    char buffer[kNoteHeadBytes];
    for (auto _ : state) {
        size_t bytes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            bytes += n > 0 ? static_cast<size_t>(n) : 0;
        }
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

BENCHMARK(BM_PlainWalk_First2KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_Missing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_LastNote)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
