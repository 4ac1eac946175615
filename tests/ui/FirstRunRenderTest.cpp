/*
 * Renders every first-run fixture through a PreviewSession in the light and dark palettes. For
 * each render it checks the logical size, two sample pixels, the visible texts and symbols, and
 * that QML raised no warnings. The expectation table pairs each fixture name with texts that must
 * and must not be visible, and with icons that must be. Further tests find a session's items by
 * objectName or label and click them through QTest, or change the BootstrapManager's phase or the
 * application palette directly, processing events after each change before reading the screen
 * again. A shared components fixture is checked the same way for status words, pulsing halos and
 * icon colours.
 */
#include "setup/BootstrapManager.h"
#include "platform/ProfileTexts.h"
#include "ui/FirstRunPresentation.h"
#include "ui/Theme.h"
#include "ui/ThemeController.h"
#include "ui/preview/PreviewSession.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::preview;

namespace {

// The previews run on the Linux profile, whose words these are.
const ProfileTexts& kTexts = linuxTexts();
// The idle text comes from the profile rather than a literal, so the checking, idle and upgrade
// rows track whatever the Linux profile says.
const QString kIdleText = kTexts.setupExplanation;
const QString kUpgradeText =
    "Mimora is refreshing its local helper to match the new app version. This takes a few "
    "seconds — your capture history and settings stay where they are.";
// Two features come from the profile and two are literals. The checking and idle rows require all
// four on screen, and the upgrade row requires all four gone.
const QStringList kFeatures = {kTexts.privateFeature, kTexts.captureFeature, "Search by keyword or meaning",
                               "Recall memories from Claude, Claude Code, and Codex"};

// One row per fixture name. Shown and hidden are matched as whole strings against the session's
// visible texts. Symbols need only be a subset of the visible symbols, so an empty list checks
// nothing.
struct Expected {
    const char* fixture;
    QStringList shown;  // every one of these is on screen
    QStringList hidden; // none of these is
    QStringList symbols;
};

// Every name here must be one findPreviewFixture knows; the render test asserts on a null lookup
// and names the fixture.
QList<Expected> expectations() {
    // The accessibility screen must show its fixed labels, the literal strings "1" to "4", and
    // every step the profile lists, appended after them.
    const QStringList accessibility = QStringList{"Helper installed", kTexts.accessibilityIntro, "1", "2", "3", "4",
                                                  kTexts.accessibilityButton, "Done — I've granted access"} +
                                      kTexts.accessibilitySteps;
    return {
        {"first-run-checking",
         QStringList{"Mimora", "Set up background capture", kIdleText, "Set Up Mimora"} + kFeatures,
         {"Updating local helper…"},
         {"lock.fill", "antenna.radiowaves.left.and.right", "magnifyingglass", "brain",
          "arrow.down.circle.fill"}},
        {"first-run-idle",
         QStringList{"Set up background capture", kIdleText, "Set Up Mimora"} + kFeatures,
         {"Claude and Codex are open", "Claude is open"},
         {}},
        {"first-run-idle-recall-apps",
         {"Claude and Codex are open",
          "Setup can continue. After it finishes, quit and reopen Claude and Codex so mimo: "
          "commands use the latest connector.",
          "Set Up Mimora"},
         {},
         {"arrow.clockwise.circle.fill"}},
        {"first-run-upgrade",
         {"Updating local helper…", kUpgradeText, "Codex is open",
          "Setup can continue. After it finishes, quit and reopen Codex so mimo: commands use the "
          "latest connector."},
         QStringList{"Set Up Mimora", "Set up background capture", kIdleText} + kFeatures,
         {}},
        {"first-run-installing",
         {"Installing…", "Starting capture service", "Copying helper",
          "copied 41 files to ~/.local/share/Mimora", "capture service was not running"},
         {"Checking system", "Python 3.11.2 found", "[phase] Copying helper",
          "[warn] capture service was not running", "Updating local helper…"},
         {}},
        {"first-run-installing-upgrade",
         {"Updating local helper…", "Preparing…",
          "After setup, quit and reopen Claude so mimo: commands load the latest connector."},
         {"Installing…"},
         {"arrow.clockwise.circle.fill"}},
        {"first-run-accessibility", accessibility, {"daemon running", kTexts.accessibilitySettingsMissing},
         {"checkmark", "gear"}},
        {"first-run-done", {"Mimora is ready"}, {"Installation failed"}, {"checkmark.circle.fill"}},
        {"first-run-error",
         {"Installation failed", "Could not register the capture service", "Copying helper",
          "Writing service definition", "Failed to connect to bus: No medium found", "Open Logs",
          "Retry"},
         {"Checking system", "Python 3.11.2 found",
          "[error] Could not register the capture service"},
         {"exclamationmark.triangle.fill", "doc.text", "arrow.clockwise"}},
        {"first-run-error-no-log",
         {"Installation failed", "Installer exited with code 3.", "Open Logs", "Retry"},
         {},
         {}},
        {"first-run-error-files-missing",
         {"Installation files missing after setup.\nPlease click Retry.", "daemon running"},
         {},
         {}},
    };
}

// Coordinates are in the grabbed image's own pixels.
QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// A pre-order, depth-first walk that returns the first match. Invisible items are never handed to
// match, though their children are still walked. A callback with side effects, as in the halo
// count, therefore sees only visible items, and one that always returns false visits them all.
QQuickItem* findItem(QQuickItem* item, const std::function<bool(QQuickItem*)>& match) {
    if (!item)
        return nullptr;
    if (item->isVisible() && match(item))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, match))
            return found;
    }
    return nullptr;
}

// Clicks the first visible item whose label property equals label, at its centre mapped to scene
// coordinates, then processes events so the screen settles before the caller reads it. If nothing
// matches, the fatal assertion ends only this helper; the calling test carries on.
void click(PreviewSession& session, const QString& label) {
    QQuickItem* button = findItem(
        session.root(), [&](QQuickItem* i) { return i->property("label").toString() == label; });
    ASSERT_NE(button, nullptr) << label.toStdString();
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(session.window(), Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
}

} // namespace

// Builds a new session for each fixture and palette, so the 11 fixtures give 22 renders.
// SCOPED_TRACE tags every failure with the fixture and the palette.
TEST(FirstRunRender, EveryPhaseInBothPalettesWithoutWarnings) {
    for (const Expected& e : expectations()) {
        const PreviewFixture* fixture = findPreviewFixture(e.fixture);
        ASSERT_NE(fixture, nullptr) << e.fixture;
        for (const Palette palette : {Palette::light, Palette::dark}) {
            SCOPED_TRACE(std::string(e.fixture) + (palette == Palette::dark ? " dark" : " light"));
            PreviewSession session(*fixture, palette);
            ASSERT_TRUE(session.loaded()) << session.warnings().join("\n").toStdString();
            // Grabbing before the warnings check means any warning raised while drawing counts
            // too.
            const QImage image = session.grab();
            EXPECT_TRUE(session.warnings().isEmpty())
                << session.warnings().join("\n").toStdString();

            const MMTheme& t = palette == Palette::dark ? MMTheme::dark() : MMTheme::light();
            // Dividing by the device pixel ratio compares logical sizes, so a grab at ratio 2,
            // which is 720 × 1080 pixels, still matches 360 × 540.
            ASSERT_EQ(image.size() / image.devicePixelRatio(), QSize(360, 540));
            EXPECT_EQ(pixel(image, 2, 530), t.bg);                 // the popover background
            // The header's dot says what the tray dot says: grey until capture has a colour.
            EXPECT_EQ(pixel(image, 20, 22).name(), QColor(140, 140, 140).name());

            // A hidden string only has to be absent from the visible texts; an invisible item
            // holding it still passes.
            const QStringList texts = session.visibleTexts();
            for (const QString& s : e.shown)
                EXPECT_TRUE(texts.contains(s)) << "missing: " << s.toStdString();
            for (const QString& s : e.hidden)
                EXPECT_FALSE(texts.contains(s)) << "should not show: " << s.toStdString();
            const QStringList symbols = session.visibleSymbols();
            for (const QString& s : e.symbols)
                EXPECT_TRUE(symbols.contains(s)) << "missing icon: " << s.toStdString();
        }
    }
}

// The install log must hold exactly these four entries in this order, while the expectation table
// requires the earlier "Checking system" and "Python 3.11.2 found" lines to stay off screen. The
// error log holds eight entries in a box no taller than 100, which the scroll test relies on. With
// no log, the box still exists but is hidden.
TEST(FirstRunRender, LogBoxesHoldTheNewestEntriesOnly) {
    PreviewSession installing(*findPreviewFixture("first-run-installing"), Palette::light);
    QQuickItem* box = installing.root()->findChild<QQuickItem*>("installLog");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->property("entries").toStringList(),
              QStringList({"Copying helper", "copied 41 files to ~/.local/share/Mimora",
                           "capture service was not running", "Starting capture service"}));

    PreviewSession failed(*findPreviewFixture("first-run-error"), Palette::light);
    QQuickItem* errorLog = failed.root()->findChild<QQuickItem*>("errorLog");
    ASSERT_NE(errorLog, nullptr);
    EXPECT_EQ(errorLog->property("entries").toStringList().size(), 8);
    EXPECT_LE(errorLog->height(), 100.0);
    EXPECT_TRUE(errorLog->isVisible());

    PreviewSession silent(*findPreviewFixture("first-run-error-no-log"), Palette::light);
    QQuickItem* none = silent.root()->findChild<QQuickItem*>("errorLog");
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isVisible());
}

TEST(FirstRunRender, SpinnerTurnsWhileInstalling) {
    PreviewSession session(*findPreviewFixture("first-run-installing"), Palette::light);
    QObject* spin = session.root()->findChild<QObject*>("spin");
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(spin->property("running").toBool());

    // Leaving the installing phase removes the spinner. Removed items go through deferred
    // deletion, so delivering the posted DeferredDelete events is what lets findChild stop finding
    // it.
    session.scene().bootstrap()->setPhase(BootstrapPhase::awaitingAccessibility());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(session.root()->findChild<QObject*>("spin"), nullptr);
    EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join("\n").toStdString();
}

// Drives the bootstrap through clicks and direct phase changes, checking after each step that the
// screen follows.
TEST(FirstRunRender, ScreenFollowsThePhaseAndTheButtonsWork) {
    PreviewSession session(*findPreviewFixture("first-run-error"), Palette::light);
    BootstrapManager& bootstrap = *session.scene().bootstrap();

    // Retry on the error screen returns the phase to needsInstall, which brings back the set-up
    // button.
    click(session, "Retry");
    EXPECT_EQ(bootstrap.phase(), BootstrapPhase::needsInstall());
    EXPECT_TRUE(session.visibleTexts().contains("Set Up Mimora"));

    // The preview package ships no installer, so setting up fails at once.
    click(session, "Set Up Mimora");
    EXPECT_TRUE(session.visibleTexts().contains(kTexts.installerMissing));

    bootstrap.resetForRetry();
    // Setting the upgrade flag before entering the installing phase is what makes the screen show
    // the upgrade heading, as in the first-run-installing-upgrade fixture.
    bootstrap.setIsUpgrade(true);
    bootstrap.setPhase(BootstrapPhase::installing("Copying helper"));
    // Lets the bindings react to the phase change before the texts are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.visibleTexts().contains("Updating local helper…"));

    bootstrap.setPhase(BootstrapPhase::awaitingAccessibility());
    QCoreApplication::processEvents();
    click(session, "Done — I've granted access"); // nothing is installed in the fixture's home
    EXPECT_TRUE(session.visibleTexts().contains(
        "Installation files missing after setup.\nPlease click Retry."));
    EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join("\n").toStdString();
}

TEST(FirstRunRender, WithoutAccessibilitySettingsTheScreenSaysWhereToLook) {
    // The preview's desktop opens nothing: no settings address, no settings application.
    PreviewSession session(*findPreviewFixture("first-run-accessibility"), Palette::light);
    click(session, kTexts.accessibilityButton);
    EXPECT_TRUE(session.visibleTexts().contains(kTexts.accessibilitySettingsMissing));
    EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join("\n").toStdString();
}

// The scroller must sit at its end, with contentY plus the visible height equal to contentHeight
// to within a pixel. For example, content 160 high in a view 90 high needs a contentY of about 70.
TEST(FirstRunRender, ErrorLogShowsItsNewestLineWhenItScrolls) {
    PreviewSession session(*findPreviewFixture("first-run-error"), Palette::light);
    QQuickItem* box = session.root()->findChild<QQuickItem*>("errorLog");
    ASSERT_NE(box, nullptr);
    QQuickItem* scroller = box->findChild<QQuickItem*>("logScroller");
    ASSERT_NE(scroller, nullptr);
    const qreal contentHeight = scroller->property("contentHeight").toReal();
    ASSERT_GT(contentHeight, scroller->height()); // more lines than the box holds
    EXPECT_NEAR(scroller->property("contentY").toReal() + scroller->height(), contentHeight, 1.0);
}

// Changes the application palette under a session in system mode and checks that each grab follows
// it. Only the Window colour differs between the two palettes, so that is the change the session
// reacts to. The original palette is put back at the end so later tests see it unchanged.
TEST(FirstRunRender, SwitchingTheSystemSchemeRedraws) {
    const QPalette original = QGuiApplication::palette();
    QPalette light = original, dark = original;
    light.setColor(QPalette::Window, QColor("#f6f5f4"));
    dark.setColor(QPalette::Window, QColor("#202124"));
    QGuiApplication::setPalette(light);

    PreviewSession session(*findPreviewFixture("first-run-idle"), Palette::system);
    EXPECT_EQ(pixel(session.grab(), 2, 530), MMTheme::light().bg);
    QGuiApplication::setPalette(dark);
    const QImage darkImage = session.grab();
    EXPECT_EQ(pixel(darkImage, 2, 530), MMTheme::dark().bg);
    // Cards and text follow too, not only the background.
    EXPECT_NE(session.theme()->surface(), MMTheme::light().surface);
    QGuiApplication::setPalette(light);
    EXPECT_EQ(pixel(session.grab(), 2, 530), MMTheme::light().bg);
    QGuiApplication::setPalette(original);
}

// Renders the components fixture in both palettes; every status word and card label listed must be
// visible.
TEST(ComponentRender, SharedComponentsRenderWithoutWarnings) {
    for (const Palette palette : {Palette::light, Palette::dark}) {
        PreviewSession session(*findPreviewFixture("components"), palette);
        ASSERT_TRUE(session.loaded()) << session.warnings().join("\n").toStdString();
        session.grab();
        EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join("\n").toStdString();
        const QStringList texts = session.visibleTexts();
        for (const char* label : {"CONNECTING", "CAPTURING", "PAUSED", "SLEEPING", "OFF", "STALLED",
                                  "Memory Brief", "Copy recall prompt", "Use existing"})
            EXPECT_TRUE(texts.contains(label)) << label;

        // Only the live kinds pulse; an unknown kind reads STALLED and stays still.
        int halos = 0;
        // The callback counts and always returns false, so findItem walks every visible item
        // instead of stopping at one. Only visible halos are counted.
        findItem(session.root(), [&](QQuickItem* i) {
            halos += i->objectName() == "halo" ? 1 : 0;
            return false;
        });
        EXPECT_EQ(halos, 2);

        // A card head without an icon colour draws its icon in the accent.
        const MMTheme& t = palette == Palette::dark ? MMTheme::dark() : MMTheme::light();
        // Finds the first visible item whose symbol property equals the name and returns its
        // colour as ARGB hex, so alpha is compared too. A missing icon yields an empty string,
        // which makes the comparison fail instead of dereferencing null.
        const auto iconColor = [&](const QString& symbol) {
            QQuickItem* icon = findItem(
                session.root(), [&](QQuickItem* i) { return i->property("symbol") == symbol; });
            return icon ? icon->property("color").value<QColor>().name(QColor::HexArgb) : QString();
        };
        // sparkles is expected in the theme's mint and hand.raised in its amber, in each palette.
        EXPECT_EQ(iconColor("sparkles"), t.mint.name(QColor::HexArgb));
        EXPECT_EQ(iconColor("hand.raised"), t.amber.name(QColor::HexArgb));
    }
}
