// Ollama's archive fetched with the real curl from a server on loopback, checked and
// unpacked into a temporary home.

#include "ArchiveFixture.h"
#include "localai/OllamaInstall.h"
#include "support/FakeTool.h"
#include "support/HttpPeer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;

namespace {

const QString kArchive = "/download/ollama-linux-amd64.tar.zst";
const QString kSums = "/download/sha256sum.txt";

// Each rig builds its own temporary home and loopback server, so the loop cases below never share
// routes, downloads or leftover files.
struct ArchiveRig {
    TempHome home;
    HttpPeer http;
    // Members are built in declaration order, so home exists before this runs. The constructor
    // then points the profile at the loopback routes.
    Profile profile = home.linuxProfile();
    LocalAiLimits limits;
    QByteArray archive;

    ArchiveRig() {
        profile.curl = "/usr/bin/curl";
        profile.ollamaDownloadUrl = http.url(kArchive);
        profile.ollamaChecksumUrl = http.url(kSums);
        // The installer's temporary folder is created up front and checked empty after each run.
        // Whatever the installer downloads or stages there must be gone on success and on every
        // failure.
        profile.temporaryFolder = home.path() + "/tmp";
        QDir().mkpath(profile.temporaryFolder);
        limits.checksum = limits.download = {30, 0};
    }
    // Read from the profile rather than fixed here, so the assertions follow wherever linuxProfile
    // sets the install prefix.
    QString prefix() const { return profile.ollamaInstallPrefix; }
    // Serves the entries as the archive, with the given sums file (default: the right one).
    void serve(const QList<ArchiveEntry>& entries, std::optional<QByteArray> sums = std::nullopt) {
        // The archive is written to disk, read back and deleted, so the served bytes and the sum
        // computed from them are the same bytes. The file sits in the home, not the temporary
        // folder, so it never affects temporaryFolderEmpty.
        const QString file = home.path() + "/fixture.tar.zst";
        writeTarZst(file, entries);
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        archive = f.readAll();
        f.close();
        QFile::remove(file);
        http.route(kArchive, {200, archive});
        // The default sums file lists another archive name first. Installation succeeds only if
        // the lookup matches the file name instead of taking the first line, and sha256Hex of the
        // served bytes makes the matching line correct.
        http.route(kSums, {200, sums.value_or(QByteArray(64, 'c') + "  ./ollama-linux-arm64.tar.zst\n" +
                                              sha256Hex(archive) + "  ./ollama-linux-amd64.tar.zst\n")});
    }
    // Hidden entries count too, so a leftover dot-file would still fail the check.
    bool temporaryFolderEmpty() const {
        return QDir(profile.temporaryFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

// Holds a directory, a script with mode 0755, a plain file and a relative symlink to it, so every
// entry kind the unpacker handles is reproduced.
const QList<ArchiveEntry> kOllama = {
    ArchiveEntry::dir("bin"),
    ArchiveEntry::file("bin/ollama", "#!/bin/sh\necho ollama\n", 0755),
    ArchiveEntry::file("lib/ollama/libggml-base.so.0.1", "elf"),
    ArchiveEntry::link("lib/ollama/libggml-base.so", "libggml-base.so.0.1"),
};

} // namespace

TEST(OllamaArchive, VerifiedArchiveReplacesItsOwnFilesAndKeepsTheUsers) {
    ArchiveRig rig;
    rig.serve(kOllama);
    // The user's own prefix already holds other programs and an older Ollama.
    rig.home.write(".local/bin/other-tool", "mine");
    // libstale lies inside the archive's own lib/ollama folder and must be gone afterwards.
    // other-tool lies beside bin/ollama and must survive.
    rig.home.write(".local/lib/ollama/libstale.so", "old");

    ASSERT_EQ(installOllamaFromArchive(rig.profile, rig.limits), ArchiveInstall::installed);
    const QFileInfo exe(rig.prefix() + "/bin/ollama");
    EXPECT_TRUE(exe.isFile() && exe.isExecutable());
    EXPECT_EQ(rig.home.read(".local/bin/other-tool"), "mine");
    // symLinkTarget gives an absolute path, so the archive's relative target must resolve to the
    // file beside the link inside the prefix.
    EXPECT_EQ(QFileInfo(rig.prefix() + "/lib/ollama/libggml-base.so").symLinkTarget(),
              rig.prefix() + "/lib/ollama/libggml-base.so.0.1");
    EXPECT_FALSE(QFileInfo::exists(rig.prefix() + "/lib/ollama/libstale.so"));
    // Neither the download nor the staging folder is left behind.
    EXPECT_TRUE(rig.temporaryFolderEmpty());
    // Only bin and lib may remain in the prefix, so no staging or leftover folder may stay there.
    EXPECT_EQ(QDir(rig.prefix()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"bin", "lib"}));
    // The sums come first: nothing large is fetched when they are missing.
    EXPECT_EQ(rig.http.requests(), std::vector<QString>({kSums, kArchive}));
}

// Each case arranges one failure on a fresh rig. It must end with nothing installed, nothing
// escaped into the home, an empty temporary folder and the given number of archive requests.
TEST(OllamaArchive, AnythingUncheckedOrUnsafeIsNeverInstalled) {
    const struct {
        const char* what;
        std::function<void(ArchiveRig&)> arrange;
        ArchiveInstall expected;
        // 0 means the run stopped at the sums, before the large download; 1 means the archive was
        // requested and then failed or was rejected.
        int archiveFetches;
    } cases[] = {
        {"wrong sum", [](ArchiveRig& r) { r.serve(kOllama, QByteArray(64, 'd') + "  ollama-linux-amd64.tar.zst\n"); },
         ArchiveInstall::checksumMismatch, 1},
        {"sums not published",
         [](ArchiveRig& r) {
             r.serve(kOllama);
             // This route overrides the one serve set, so the archive stays available while the
             // sums answer 404.
             r.http.route(kSums, {404, "gone"});
         },
         ArchiveInstall::checksumUnavailable, 0},
        {"sums without this archive",
         [](ArchiveRig& r) { r.serve(kOllama, QByteArray(64, 'd') + "  ollama-darwin.tgz\n"); },
         ArchiveInstall::checksumUnavailable, 0},
        {"no network",
         [](ArchiveRig& r) {
             r.serve(kOllama);
             // Both URLs move to the port closedLoopbackPort returns, and the case expects
             // checksumUnavailable with no archive request.
             const QString closed = QString("http://127.0.0.1:%1").arg(closedLoopbackPort());
             r.profile.ollamaChecksumUrl = closed + kSums;
             r.profile.ollamaDownloadUrl = closed + kArchive;
         },
         ArchiveInstall::checksumUnavailable, 0},
        {"archive missing",
         [](ArchiveRig& r) {
             r.serve(kOllama);
             // The sums are correct, so only the archive's 404 fails, giving downloadFailed after
             // one request.
             r.http.route(kArchive, {404, "gone"});
         },
         ArchiveInstall::downloadFailed, 1},
        {"plain http from elsewhere",
         [](ArchiveRig& r) {
             r.serve(kOllama);
             // Only the sums URL changes, to plain http on another host, and no archive request
             // may follow.
             r.profile.ollamaChecksumUrl = "http://example.invalid" + kSums;
         },
         ArchiveInstall::checksumUnavailable, 0},
        {"entry climbing out", [](ArchiveRig& r) { r.serve(kOllama + QList<ArchiveEntry>{ArchiveEntry::file("../../escape", "x")}); },
         ArchiveInstall::unpackFailed, 1},
        {"link pointing out",
         [](ArchiveRig& r) { r.serve(kOllama + QList<ArchiveEntry>{ArchiveEntry::link("lib/ollama/evil", "/etc/passwd")}); },
         ArchiveInstall::unpackFailed, 1},
    };
    for (const auto& c : cases) {
        ArchiveRig rig;
        c.arrange(rig);
        EXPECT_EQ(installOllamaFromArchive(rig.profile, rig.limits), c.expected) << c.what;
        EXPECT_FALSE(QFileInfo::exists(rig.prefix() + "/bin/ollama")) << c.what;
        // Checked for every case, this catches the climbing "../../escape" entry landing directly
        // in the home.
        EXPECT_FALSE(QFileInfo::exists(rig.home.path() + "/escape")) << c.what;
        EXPECT_EQ(rig.http.hits(kArchive), c.archiveFetches) << c.what;
        EXPECT_TRUE(rig.temporaryFolderEmpty()) << c.what;
    }
}
