/*
 * Tests a file-backed settings store. Each test runs in its own TempHome, so the path starts empty
 * or holds only what the test wrote. The tests check that typed values written by one FileSettings
 * are read back by a fresh instance on the same path, and that hand-written text is converted by
 * the typed readers. They also check that reads leave an unparseable file byte-for-byte as it was,
 * and that batches and unchanged writes are observed through the file's inode. One instance shared
 * by two threads must end with each thread's last write on disk.
 */
#include "platform/linux/FileSettings.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace mimora;
using mimora::test::TempHome;

TEST(FileSettings, TypedValuesSurviveAReopen) {
    TempHome home;
    const QString path = home.path() + "/.config/Mimora/Mimora.conf";
    {
        // Scoped so this instance is destroyed before the second one opens the path; the checks
        // below then see only what reached the file.
        FileSettings s(path);
        s.setValue("mm.flag", true);
        s.setValue("mm.count", 42);
        s.setValue("mm.label", "5m ago");
        // The blob holds quotes, a newline and a control byte, so it round-trips only if data is
        // stored verbatim rather than as text.
        s.setValue("mm.data", QByteArray("{\"a\":1}\n\x01"));
        s.setValue("mm.when", 1765000000.25);
    }
    FileSettings s(path);
    EXPECT_TRUE(s.boolValue("mm.flag"));
    EXPECT_EQ(s.integerValue("mm.count"), 42);
    EXPECT_EQ(s.stringValue("mm.label"), QString("5m ago"));
    EXPECT_EQ(s.dataValue("mm.data"), QByteArray("{\"a\":1}\n\x01"));
    EXPECT_EQ(s.numberValue("mm.when"), 1765000000.25);
    // An absent key reads as false or 0 from the bool and integer readers, but as an empty
    // optional from the string reader.
    EXPECT_FALSE(s.contains("mm.absent"));
    EXPECT_FALSE(s.boolValue("mm.absent"));
    EXPECT_EQ(s.integerValue("mm.absent"), 0);
    EXPECT_FALSE(s.stringValue("mm.absent").has_value());

    s.remove("mm.flag");
    // A fresh instance on the same path proves the removal was written out, not only dropped from
    // memory.
    EXPECT_FALSE(FileSettings(path).contains("mm.flag"));
}

// Values edited by hand or left by another version arrive as text of any shape.
TEST(FileSettings, ReadersConvertTextLikeUserDefaults) {
    TempHome home;
    const QString path = home.write(".config/Mimora/Mimora.conf",
                                    "[General]\n"
                                    "mm.yes=YES\nmm.one=1\nmm.no=false\nmm.word=banana\n"
                                    "mm.num=1765000000.5\nmm.notnum=12abc\nmm.inf=inf\n"
                                    "mm.text=hello\n");
    FileSettings s(path);
    // YES and 1 read as true; false and an unrecognised word both read as false.
    EXPECT_TRUE(s.boolValue("mm.yes"));
    EXPECT_TRUE(s.boolValue("mm.one"));
    EXPECT_FALSE(s.boolValue("mm.no"));
    EXPECT_FALSE(s.boolValue("mm.word"));
    EXPECT_EQ(s.numberValue("mm.num"), 1765000000.5);
    // A number with trailing characters, and infinity, are rejected outright rather than partly
    // parsed.
    EXPECT_FALSE(s.numberValue("mm.notnum").has_value());
    EXPECT_FALSE(s.numberValue("mm.inf").has_value());
    EXPECT_EQ(s.integerValue("mm.word"), 0);
    // Text is not data: a cache blob must have been stored as data.
    EXPECT_FALSE(s.dataValue("mm.text").has_value());
}

TEST(FileSettings, UnreadableFileIsLeftAloneUntilTheNextSave) {
    TempHome home;
    // The explicit length keeps the embedded zero bytes that a plain C string would cut off.
    const QByteArray garbage("\xff\xfe\x00\x01[General\nmm.onboardingComplete=true\n\x00\x00", 42);
    const QString path = home.write(".config/Mimora/Mimora.conf", garbage);
    {
        // Only reads happen in this scope; a store that rewrote the file on open or on a read
        // would change the bytes compared below.
        FileSettings s(path);
        (void)s.boolValue("mm.onboardingComplete");
        (void)s.contains("mm.cache.sessionCount");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

namespace {

// The file's identity: every sync replaces it with a new file.
quint64 fileIdentity(const QString& path) {
    struct stat st {};
    // Returns 0 when stat fails, so a nonzero result also shows that the file exists.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<quint64>(st.st_ino) : 0;
}

} // namespace

TEST(FileSettings, SeveralValuesAreOneWriteAndUnchangedValuesNone) {
    TempHome home;
    const QString path = home.path() + "/.config/Mimora/Mimora.conf";
    FileSettings s(path);
    const QList<std::pair<QString, QVariant>> cache = {
        {"mm.cache.a", 1}, {"mm.cache.b", "5m ago"}, {"mm.cache.c", QByteArray("{}")}, {"mm.cache.d", true}};
    s.setValues(cache);
    const quint64 first = fileIdentity(path);
    ASSERT_NE(first, 0u);
    // A second file stays open meanwhile, so a replaced file cannot reuse the inode.
    QFile keep(path);
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));

    // Writing identical values again, as a batch or singly, must leave the file alone, so the
    // inode stays the same.
    s.setValues(cache);
    s.setValue("mm.cache.a", 1);
    EXPECT_EQ(fileIdentity(path), first);

    // Two changed values replace the file once; key c, not in this batch, must survive the
    // rewrite.
    s.setValues({{"mm.cache.a", 2}, {"mm.cache.b", "6m ago"}});
    EXPECT_NE(fileIdentity(path), first);
    FileSettings reread(path);
    EXPECT_EQ(reread.integerValue("mm.cache.a"), 2);
    EXPECT_EQ(reread.stringValue("mm.cache.b"), QString("6m ago"));
    EXPECT_EQ(reread.dataValue("mm.cache.c"), QByteArray("{}"));
}

TEST(FileSettings, OneStoreSharedByTwoThreads) {
    TempHome home;
    const QString path = home.path() + "/.config/Mimora/Mimora.conf";
    FileSettings s(path);
    // The importer toggles one key while this thread batches two other keys and reads; the
    // importer's last write is true.
    std::thread importer([&s] {
        for (int i = 0; i < 300; ++i)
            s.setValue("mm.hasImportedHistory", i % 2 == 0);
        s.setValue("mm.hasImportedHistory", true);
    });
    for (int i = 0; i < 300; ++i) {
        s.setValues({{"mm.cache.sessionCount", i}, {"mm.cache.lastIndexed", QString::number(i)}});
        (void)s.boolValue("mm.hasImportedHistory");
    }
    importer.join();
    FileSettings reread(path);
    EXPECT_TRUE(reread.boolValue("mm.hasImportedHistory"));
    // The last batch written by this thread had i = 299, and no later write touches this key.
    EXPECT_EQ(reread.integerValue("mm.cache.sessionCount"), 299);
}
