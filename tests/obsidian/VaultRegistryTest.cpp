#include "obsidian/VaultRegistry.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mimora;
using mimora::test::TempHome;

namespace {

QJsonObject parse(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

QJsonObject vaults(const QJsonObject& root) {
    return root.value("vaults").toObject();
}


// Names of writers' temporary files in a folder.
QStringList temporaryFiles(const QString& folder) {
    QStringList names;
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, "obsidian.json.tmp-", 18) == 0)
                names << QFile::decodeName(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// Reads the folder without a pause until a temporary file that is not among `before` is
// there; the time it took, or -1 after a minute without one.
qint64 untilATemporaryFileAppears(const QString& folder, const QStringList& before = {}) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        for (const QString& name : temporaryFiles(folder))
            if (!before.contains(name))
                return timer.nsecsElapsed();
    }
    return -1;
}

} // namespace

TEST(VaultRegistry, PureRules) {
    EXPECT_EQ(newVaultId(QUuid("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}")), "0A1B2C3D4E5F6071");
    EXPECT_EQ(standardisedFolder("/home/u/Vault/"), "/home/u/Vault");
    EXPECT_EQ(standardisedFolder("/home/u/x/../Vault/."), "/home/u/Vault");

    const QJsonObject root = parse(R"({"frame":"native","vaults":{
        "AAAA":{"path":"/home/u/Other","ts":1,"open":true},
        "BBBB":{"path":"/home/u/x/../Vault/","ts":2,"extra":"dropped"},
        "CCCC":"not an object"}})");
    EXPECT_EQ(registeredVaultId(root, "/home/u/Vault"), QString("BBBB"));
    EXPECT_EQ(registeredVaultId(root, "/home/u/Missing"), std::nullopt);

    const QJsonObject out = withVaultRegistered(root, "BBBB", "/home/u/Vault/", 1234);
    EXPECT_EQ(out.value("frame").toString(), "native");
    const QJsonObject v = vaults(out);
    EXPECT_EQ(v.value("BBBB").toObject(),
              (QJsonObject{{"path", "/home/u/Vault"}, {"ts", 1234}, {"open", true}}));
    EXPECT_EQ(v.value("AAAA").toObject().value("open"), QJsonValue(false));
    EXPECT_EQ(v.value("CCCC"), QJsonValue("not an object"));

    // "vaults" of another type starts over with only this vault.
    const QJsonObject fresh = withVaultRegistered(parse(R"({"vaults":[1,2]})"), "NEW", "/v", 1);
    EXPECT_EQ(vaults(fresh).keys(), QStringList{"NEW"});
}

TEST(VaultRegistry, FileShapes) {
    struct Case {
        const char* name;
        std::optional<QByteArray> before; // none: no file
        bool registers;                  // false: left as it was, reported
        QStringList keptVaults;
        QStringList keptMembers;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, true, {}, {}},
        {"empty", QByteArray(" \n"), true, {}, {}},
        {"other keys", QByteArray(R"({"updateDisabled":true,"cli":{"x":1}})"), true, {}, {"cli", "updateDisabled"}},
        {"several vaults", QByteArray(R"({"vaults":{"A":{"path":"/a","ts":1,"open":true},"B":{"path":"/b","ts":2}}})"),
         true, {"A", "B"}, {}},
        {"unparsable", QByteArray(R"({"vaults":{"A":{"path":"/a")"), false, {}, {}},
        {"array", QByteArray("[1,2]"), false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString folder = home.path() + "/.config/obsidian";
        const QString file = folder + "/obsidian.json";
        if (c.before)
            home.write(".config/obsidian/obsidian.json", *c.before);
        const QString vault = home.path() + "/Documents/My Vault ü";
        const Registration r = registerVault({folder}, vault, 99, "FRESHFRESHFRESH0");
        QFile f(file);
        ASSERT_EQ(f.exists(), c.before.has_value() || c.registers);
        if (!c.registers) {
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.id, std::nullopt);
            EXPECT_EQ(home.read(".config/obsidian/obsidian.json"), *c.before);
            continue;
        }
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(r.id, QString("FRESHFRESHFRESH0"));
        const QJsonObject root = parse(home.read(".config/obsidian/obsidian.json"));
        const QJsonObject v = vaults(root);
        EXPECT_EQ(v.value("FRESHFRESHFRESH0").toObject(), (QJsonObject{{"path", vault}, {"ts", 99}, {"open", true}}));
        for (const QString& key : c.keptVaults)
            EXPECT_EQ(v.value(key).toObject().value("open"), QJsonValue(false)) << key.toStdString();
        EXPECT_EQ(v.size(), c.keptVaults.size() + 1);
        QStringList members = root.keys();
        members.removeAll("vaults");
        EXPECT_EQ(members, c.keptMembers);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"obsidian.json"}); // no temp left
    }
}

TEST(VaultRegistry, EveryInstalledObsidianGetsTheSameIdAndKeepsItsFileMode) {
    TempHome home;
    const QString native = home.path() + "/.config/obsidian";
    const QString flatpak = home.path() + "/.var/app/md.obsidian.Obsidian/config/obsidian";
    const QString snap = home.path() + "/snap/obsidian/current/.config/obsidian";
    const QString vault = home.path() + "/Vault";
    home.write(".var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json",
               R"({"vaults":{"FLAT":{"path":")" + vault.toUtf8() + R"(/","ts":1}}})");
    ASSERT_EQ(::chmod(QFile::encodeName(flatpak + "/obsidian.json").constData(), 0600), 0);
    QDir().mkpath(native);

    const Registration r = registerVault({native, flatpak, snap}, vault, 5, "FRESHFRESHFRESH0");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.id, QString("FLAT"));
    for (const QString& folder : {native, flatpak}) {
        QFile f(folder + "/obsidian.json");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << folder.toStdString();
        EXPECT_EQ(vaults(parse(f.readAll())).keys(), QStringList{"FLAT"});
    }
    EXPECT_FALSE(QFile::exists(snap)); // no Snap installed: nothing made for it
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(flatpak + "/obsidian.json").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // With no Obsidian folder at all, the first one is made.
    TempHome bare;
    const QString first = bare.path() + "/.config/obsidian";
    EXPECT_TRUE(registerVault({first, bare.path() + "/flat"}, vault, 5, "FRESHFRESHFRESH0").id.has_value());
    EXPECT_TRUE(QFile::exists(first + "/obsidian.json"));
}

// A writer killed at any moment leaves the registry as it was or as it is after a whole
// registration, never a part of one.
TEST(VaultRegistry, KilledDuringTheWriteLeavesTheOldOrTheNewFile) {
    TempHome home;
    const QString folder = home.path() + "/.config/obsidian";
    // A registry of some size, so that kills land inside writes.
    QJsonObject many;
    for (int i = 0; i < 4000; ++i)
        many.insert(QString("V%1").arg(i, 15, 10, QChar('0')),
                    QJsonObject{{"path", QString("/home/u/vault %1").arg(i)}, {"ts", i}});
    const QByteArray registry = QJsonDocument(QJsonObject{{"vaults", many}, {"keep", 1}}).toJson();
    home.write(".config/obsidian/obsidian.json", registry);

    // How long a process takes to start differs by far between builds (a sanitizer build is
    // slow), so a kill is not aimed by the clock from the start: each round watches for the
    // writer's temporary file and kills when it appears, or a random while after, up to twice
    // as long as a whole write took on a copy of the registry, so some kills fall after the
    // rename as well. The writer registers over and over until it is killed.
    home.write("timing/obsidian.json", registry);
    QProcess timing;
    timing.start(MIMORA_REGISTRY_WRITER, {home.path() + "/timing", home.path() + "/Vault"});
    ASSERT_TRUE(timing.waitForStarted());
    const qint64 tempSeenNs = untilATemporaryFileAppears(home.path() + "/timing");
    QElapsedTimer write;
    write.start();
    while (home.read("timing/obsidian.json") == registry && write.elapsed() < 60000)
        ::usleep(100);
    const int writeUs = std::max(1, static_cast<int>(write.nsecsElapsed() / 1000));
    timing.kill();
    timing.waitForFinished();
    ASSERT_GE(tempSeenNs, 0) << "the writer never wrote";

    QRandomGenerator random(15);
    for (int round = 0; round < 25; ++round) {
        const QStringList before = temporaryFiles(folder); // left by earlier rounds
        QProcess writer;
        writer.start(MIMORA_REGISTRY_WRITER, {folder, home.path() + "/Vault"});
        ASSERT_TRUE(writer.waitForStarted());
        ASSERT_GE(untilATemporaryFileAppears(folder, before), 0) << "round " << round;
        if (round % 2 == 1)
            ::usleep(static_cast<useconds_t>(random.bounded(0, 2 * writeUs)));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished();

        QFile f(folder + "/obsidian.json");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "round " << round;
        const QJsonObject root = doc.object();
        EXPECT_EQ(root.value("keep"), QJsonValue(1));
        const QJsonObject v = vaults(root);
        ASSERT_GE(v.size(), 4000);
        ASSERT_LE(v.size(), 4001);
    }
    // Temporary files of writes cut short: the kills did land inside writes.
    const QStringList leftovers = QDir(folder).entryList({"obsidian.json.tmp-*"}, QDir::Files | QDir::Hidden);
    std::printf("%lld of 25 kills landed inside a write\n", static_cast<long long>(leftovers.size()));
    EXPECT_GT(leftovers.size(), 0);
}
