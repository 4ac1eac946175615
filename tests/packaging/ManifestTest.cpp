// The back-end tree's manifest: its tree_hash follows the shipped files' names and
// contents, and the build keeps the package's copy of the helper and its hash current.
#include "PackageHome.h"
#include "setup/InstallChecks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace mimora::test;

namespace {

// A small back-end tree as the package carries it.
void writeTree(const QString& root) {
    // The literal is split because 'E' is a hex digit: as one string the escape would swallow it,
    // and the helper would not begin with the single byte 0x7f.
    writeFile(root + "/mimora-helper/mimora-helper", "\x7f"
                                                     "ELF helper program");
    writeFile(root + "/mimora-helper/share/schema.sql", "create table sessions(id text);\n");
    writeFile(root + "/README", "back-end tree\n");
}

} // namespace

// Every case starts from a fresh copy of the same tree, applies one change and compares the hash
// with the untouched tree's. hashChanges says which changes the hash must notice and which it must
// ignore.
TEST(PackageManifest, TreeHashFollowsEveryShippedNameAndByteAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void(const QString& root)> change;
        bool hashChanges;
    };
    const Case cases[] = {
        {"one byte of the helper",
         [](const QString& r) {
             // Same length, with the last byte turned from 'm' to 'n', so only the content
             // differs.
             writeFile(r + "/mimora-helper/mimora-helper", "\x7f"
                                                           "ELF helper progran");
         },
         true},
        {"a file renamed",
         [](const QString& r) { QFile::rename(r + "/README", r + "/README.txt"); }, true},
        {"a file moved to another folder",
         [](const QString& r) { QFile::rename(r + "/README", r + "/mimora-helper/README"); }, true},
        {"a file added", [](const QString& r) { writeFile(r + "/mimora-helper/extra", ""); }, true},
        {"a file removed", [](const QString& r) { QFile::remove(r + "/README"); }, true},
        {"a file's date",
         [](const QString& r) {
             QFile f(r + "/README");
             // QFile sets a file time only on an open file; only the modification time moves, and
             // the bytes stay as they were.
             f.open(QIODevice::ReadWrite);
             f.setFileTime(QDateTime::currentDateTime().addDays(-3),
                           QFileDevice::FileModificationTime);
         },
         false},
        {"the manifest rewritten",
         [](const QString& r) { writeFile(r + "/build_manifest.json", "{}"); }, false},
        {"an install marker",
         [](const QString& r) { writeFile(r + "/mimora-helper/.installed", "x"); }, false},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The base manifest goes beside the tree rather than into it.
    writeTree(dir.path() + "/base");
    const std::optional<QString> base =
        computeTreeHash(dir.path() + "/base", dir.path() + "/base.json");
    ASSERT_TRUE(base.has_value());
    // A SHA-256 digest in hex is 64 characters.
    EXPECT_EQ(base->size(), 64);

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, tree1 to tree8, so no change carries over into the next
        // case.
        const QString root = dir.path() + QString("/tree%1").arg(++n);
        writeTree(root);
        c.change(root);
        // Here the manifest lies inside the tree under the name the hash leaves out, so the
        // rewritten-manifest case shows that the manifest is excluded.
        const std::optional<QString> hash = computeTreeHash(root, root + "/build_manifest.json");
        ASSERT_TRUE(hash.has_value());
        EXPECT_EQ(*hash != *base, c.hashChanges) << hash->toStdString();
    }

    // The shell check TreeHash.cmake documents for a package gives the same value.
    QProcess shell;
    shell.setWorkingDirectory(dir.path() + "/base");
    // Lists the files relative to the tree, without the manifest and .installed markers, and sorts
    // them bytewise under LC_ALL=C. Each file becomes a "digest  path" line, and that list is
    // hashed again; the first space-separated field of the output is the digest.
    shell.start("/bin/bash",
                {"-c",
                 "find . -type f ! -path ./build_manifest.json ! -name .installed -printf '%P\\n' "
                 "| LC_ALL=C sort | xargs -r -d '\\n' sha256sum | sha256sum"});
    ASSERT_TRUE(shell.waitForFinished());
    EXPECT_EQ(QString::fromLatin1(shell.readAllStandardOutput()).section(' ', 0, 0), *base);
}

TEST(PackageManifest, BuiltPackageCarriesTheCurrentHelperScriptsAndHash) {
    const QString resources = PackageHome::builtResources();
    const QString backend = resources + "/backend";
    EXPECT_EQ(readFile(backend + "/mimora-helper/mimora-helper"), readFile(MIMORA_HELPER_EXE));
    EXPECT_TRUE(QFileInfo(backend + "/mimora-helper/mimora-helper").isExecutable());

    // Recomputed over what the package holds now, the hash must be the one it ships.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The manifest goes to a temporary folder, so recomputing leaves the package untouched.
    const std::optional<QString> now = computeTreeHash(backend, dir.path() + "/manifest.json");
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(mimora::manifestTreeHash(backend + "/build_manifest.json"), now);

    // Both shipped scripts must match their sources and stay executable.
    for (const char* script : {"bootstrap.sh", "uninstall.command"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(readFile(resources + "/" + script),
                  readFile(QString(MIMORA_PACKAGING_SOURCE_DIR "/") + script));
        EXPECT_TRUE(QFileInfo(resources + "/" + script).isExecutable());
    }
}
