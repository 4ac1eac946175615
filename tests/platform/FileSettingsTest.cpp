#include "platform/linux/FileSettings.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::TempHome;

TEST(FileSettings, TypedValuesSurviveAReopen) {
    TempHome home;
    const QString path = home.path() + "/.config/Mimora/Mimora.conf";
    {
        FileSettings s(path);
        s.setValue("mm.flag", true);
        s.setValue("mm.count", 42);
        s.setValue("mm.label", "5m ago");
        s.setValue("mm.data", QByteArray("{\"a\":1}\n\x01"));
        s.setValue("mm.when", 1765000000.25);
    }
    FileSettings s(path);
    EXPECT_TRUE(s.boolValue("mm.flag"));
    EXPECT_EQ(s.integerValue("mm.count"), 42);
    EXPECT_EQ(s.stringValue("mm.label"), QString("5m ago"));
    EXPECT_EQ(s.dataValue("mm.data"), QByteArray("{\"a\":1}\n\x01"));
    EXPECT_EQ(s.numberValue("mm.when"), 1765000000.25);
    EXPECT_FALSE(s.contains("mm.absent"));
    EXPECT_FALSE(s.boolValue("mm.absent"));
    EXPECT_EQ(s.integerValue("mm.absent"), 0);
    EXPECT_FALSE(s.stringValue("mm.absent").has_value());

    s.remove("mm.flag");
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
    EXPECT_TRUE(s.boolValue("mm.yes"));
    EXPECT_TRUE(s.boolValue("mm.one"));
    EXPECT_FALSE(s.boolValue("mm.no"));
    EXPECT_FALSE(s.boolValue("mm.word"));
    EXPECT_EQ(s.numberValue("mm.num"), 1765000000.5);
    EXPECT_FALSE(s.numberValue("mm.notnum").has_value());
    EXPECT_FALSE(s.numberValue("mm.inf").has_value());
    EXPECT_EQ(s.integerValue("mm.word"), 0);
    // Text is not data: a cache blob must have been stored as data.
    EXPECT_FALSE(s.dataValue("mm.text").has_value());
}

TEST(FileSettings, UnreadableFileIsLeftAloneUntilTheNextSave) {
    TempHome home;
    const QByteArray garbage("\xff\xfe\x00\x01[General\nmm.onboardingComplete=true\n\x00\x00", 42);
    const QString path = home.write(".config/Mimora/Mimora.conf", garbage);
    {
        FileSettings s(path);
        (void)s.boolValue("mm.onboardingComplete");
        (void)s.contains("mm.cache.sessionCount");
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}
