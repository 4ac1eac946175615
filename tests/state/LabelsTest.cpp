/*
 * These tests check the pure label and address helpers and the manager's clock-relative label.
 * They also check how opening accessibility settings chooses between an address handler and an
 * installed application. Each test builds its own ManagerEnv, so the fake clock, bundle info and
 * workspace carry no state from one test to the next.
 */
#include "state/AccessibilitySettings.h"
#include "state/Labels.h"
#include "state/MimoraManager.h"
#include "support/ManagerEnv.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::ManagerEnv;

TEST(RelativeTimeLabel, Boundaries) {
    // Each pair sits on one side of a unit change: 3599 is still 59m while 3600 is 1h, and 172799
    // stays at 1d because whole days are truncated. A negative count, a time in the future, still
    // reads as just now.
    const std::vector<std::pair<qint64, const char*>> cases = {
        {-30, "just now"}, {0, "just now"},   {59, "just now"},     {60, "1m ago"},
        {3599, "59m ago"}, {3600, "1h ago"},  {86399, "23h ago"},   {86400, "1d ago"},
        {172799, "1d ago"}, {172800, "2d ago"},
    };
    for (const auto& [seconds, label] : cases)
        EXPECT_EQ(relativeTimeLabel(seconds), label) << seconds;
}

TEST(RelativeTimeLabel, ManagerTruncatesAgainstItsClock) {
    ManagerEnv env;
    MimoraManager m(env.services());
    // 59999 ms back is less than a minute, so truncating to whole seconds keeps it at just now
    // rather than rounding up to 1m.
    EXPECT_EQ(m.relativeTimeLabel(env.clock.now().addMSecs(-59999)), "just now");
    EXPECT_EQ(m.relativeTimeLabel(env.clock.now().addSecs(-3600)), "1h ago");
    EXPECT_EQ(m.relativeTimeLabel(env.clock.now().addSecs(-86400)), "1d ago");
}

TEST(VersionLabel, WithAndWithoutBuildNumber) {
    ManagerEnv env;
    {
        MimoraManager m(env.services());
        EXPECT_EQ(m.appVersion(), "1.0");
        EXPECT_EQ(m.buildNumber(), "");
        EXPECT_EQ(m.versionLabel(), "1.0");
    }
    // The first manager is destroyed before the bundle info changes, so the second manager sees
    // the new version and build and puts the build number in parentheses.
    env.bundle.info = {{kShortVersionKey, "0.4.2"}, {kBuildVersionKey, "117"}};
    MimoraManager m(env.services());
    EXPECT_EQ(m.versionLabel(), "0.4.2 (117)");
}

TEST(FeedbackURL, CarriesTheAppIdentityInOrder) {
    const QUrl url = feedbackURL("https://mimora.example/", "0.4.2", "Debian GNU/Linux 12 (bookworm)", "117");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "mimora.example");
    EXPECT_EQ(url.path(), "/feedback");
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // The order of the parameters is part of the expectation: source, version, system description,
    // then build number.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], qMakePair(QString("source"), QString("app")));
    EXPECT_EQ(items[1], qMakePair(QString("app_version"), QString("0.4.2")));
    EXPECT_EQ(items[2], qMakePair(QString("macos_version"), QString("Debian GNU/Linux 12 (bookworm)")));
    EXPECT_EQ(items[3], qMakePair(QString("build_number"), QString("117")));

    // An empty build number drops that parameter altogether instead of sending it blank.
    EXPECT_FALSE(QUrlQuery(feedbackURL("https://mimora.example", "1.0", "x", "")).hasQueryItem("build_number"));
    // An address that cannot carry a query comes back plain.
    EXPECT_FALSE(feedbackURL("not a site", "1.0", "x", "").hasQuery());
}

TEST(AccessibilitySettings, FallsBackToTheSettingsApplication) {
    ManagerEnv env;
    auto& ws = env.workspace;
    openAccessibilitySettings(ws); // no handler, no application: nothing
    EXPECT_TRUE(ws.openedUrls.isEmpty());
    EXPECT_TRUE(ws.openedApplications.isEmpty());

    ws.installed["com.apple.systempreferences"] = "/usr/share/applications/gnome-universal-access-panel.desktop";
    openAccessibilitySettings(ws);
    EXPECT_EQ(ws.openedApplications, QStringList{"/usr/share/applications/gnome-universal-access-panel.desktop"});

    // The order of these steps matters: with only an installed application, the fallback launches
    // it; once the scheme is openable, the address is preferred and the application count stays at
    // one.
    ws.openableSchemes << "x-apple.systempreferences";
    openAccessibilitySettings(ws);
    EXPECT_EQ(ws.openedUrls,
              QStringList{"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});
    EXPECT_EQ(ws.openedApplications.size(), 1);
}
