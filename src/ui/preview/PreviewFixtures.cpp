/*
 * Builds every named preview fixture once, in the order the list prints them: the first-run
 * installer screens defined here, then the popover and search fixtures, then the component
 * gallery. Each fixture holds a factory instead of a scene, so every call to make() builds a fresh
 * scene. For a first-run scene, that is a temporary home, inert seams, a BootstrapManager and a
 * FirstRunModel. The fixture's setup then pushes the manager into a phase, a log or the upgrade
 * flag before the scene is returned. findPreviewFixture looks a fixture up by name in that one
 * list.
 */
#include "PreviewFixtures.h"

#include "PopoverFixtures.h"
#include "SearchFixtures.h"
#include "PreviewSeams.h"
#include "platform/Profile.h"
#include "setup/BootstrapManager.h"
#include "ui/FirstRunModel.h"

#include <QTemporaryDir>
#include <unistd.h>

namespace mimora::preview {

namespace {

const QString kClaude = QStringLiteral("com.anthropic.claudefordesktop");
const QString kCodex = QStringLiteral("com.openai.codex");

// The first-run screen over a BootstrapManager in an empty temporary home, so nothing is
// installed and nothing starts; the fixture then puts the manager in the state to show.
class FirstRunScene final : public PreviewScene {
public:
    // The manager and model are built from members declared above them, so those members are
    // constructed first and destroyed after. Reordering the member declarations would hand them
    // unconstructed references.
    explicit FirstRunScene(const QStringList& runningApps) {
        workspace.running = runningApps;
        // The bin folder also sits inside the temporary home, so every path the profile gives
        // resolves under the scene's own directory.
        profile = linuxProfile(home.path(), static_cast<unsigned>(getuid()), {},
                               home.path() + QStringLiteral("/bin"));
        manager = std::make_unique<BootstrapManager>(
            BootstrapServices{dispatcher, profile, bundle, workspace, {}});
        model = std::make_unique<FirstRunModel>(*manager, workspace, CaptureStateHandle{});
        qmlUrl = QStringLiteral("qrc:/Mimora/UI/FirstRunView.qml");
        // The QML root gets the model as `firstRun`. The pointer stays valid only as long as the
        // scene, which owns the model, is alive.
        properties.insert(QStringLiteral("firstRun"), QVariant::fromValue(model.get()));
    }
    BootstrapManager* bootstrap() override { return manager.get(); }

    // These are destroyed in reverse order, so model and manager go before the home directory and
    // seams they were built over.
    QTemporaryDir home;
    Profile profile;
    InertDispatcher dispatcher;
    EmptyBundle bundle;
    FixtureWorkspace workspace;
    std::unique_ptr<BootstrapManager> manager;
    std::unique_ptr<FirstRunModel> model;
};

using Setup = std::function<void(BootstrapManager&)>;

// `running` and `setup` are copied into the factory, so each make() call starts from a new scene
// and applies the same setup. The setup runs before the scene is returned, so the view loads the
// state already in place.
PreviewFixture firstRun(const QString& name, const QString& description, const QStringList& running,
                        Setup setup) {
    return {name, description, [running, setup] {
                auto scene = std::make_unique<FirstRunScene>(running);
                setup(*scene->manager);
                return std::unique_ptr<PreviewScene>(std::move(scene));
            }};
}

// Six lines mixing tagged ("[phase]", "[warn]") and plain output. Several fixtures reuse it and
// add lines of their own.
const QStringList kInstallLog = {
    QStringLiteral("[phase] Checking system"),
    QStringLiteral("Python 3.11.2 found"),
    QStringLiteral("[phase] Copying helper"),
    QStringLiteral("copied 41 files to ~/.local/share/Mimora"),
    QStringLiteral("[warn] capture service was not running"),
    QStringLiteral("[phase] Starting capture service"),
};

// The order here is the order `--list` prints. Names must be distinct, because lookup returns the
// first match.
QList<PreviewFixture> makeFixtures() {
    QList<PreviewFixture> list;
    list << firstRun(QStringLiteral("first-run-checking"),
                     QStringLiteral("First run before the install check decides"), {},
                     [](BootstrapManager& m) { m.setPhase(BootstrapPhase::checking()); });
    // The setup does nothing, so the manager keeps whatever phase it starts in.
    list << firstRun(QStringLiteral("first-run-idle"),
                     QStringLiteral("First run, nothing installed"), {}, [](BootstrapManager&) {});
    // This is the same state as first-run-idle, except that the workspace reports both application
    // ids as running.
    list << firstRun(QStringLiteral("first-run-idle-recall-apps"),
                     QStringLiteral("First run with Claude and Codex open"), {kClaude, kCodex},
                     [](BootstrapManager&) {});
    list << firstRun(QStringLiteral("first-run-upgrade"),
                     QStringLiteral("Upgrade about to start, Codex open"), {kCodex},
                     [](BootstrapManager& m) { m.setIsUpgrade(true); });
    list << firstRun(
        QStringLiteral("first-run-installing"),
        QStringLiteral("Installer running, six lines of output"), {}, [](BootstrapManager& m) {
            m.setPhase(BootstrapPhase::installing(QStringLiteral("Starting capture service")));
            m.setLogLines(kInstallLog);
        });
    list << firstRun(QStringLiteral("first-run-installing-upgrade"),
                     QStringLiteral("Upgrade running while Claude is open"), {kClaude},
                     [](BootstrapManager& m) {
                         m.setIsUpgrade(true);
                         m.setPhase(BootstrapPhase::installing(QStringLiteral("Preparing…")));
                     });
    list << firstRun(
        QStringLiteral("first-run-accessibility"),
        QStringLiteral("Helper installed, Accessibility next"), {}, [](BootstrapManager& m) {
            // 6 shared lines + 1 gives a seven-line log.
            m.setLogLines(kInstallLog + QStringList{QStringLiteral("[ok] daemon running")});
            m.setPhase(BootstrapPhase::awaitingAccessibility());
        });
    list << firstRun(QStringLiteral("first-run-done"), QStringLiteral("Setup complete"), {},
                     [](BootstrapManager& m) { m.setPhase(BootstrapPhase::installed()); });
    list << firstRun(QStringLiteral("first-run-error"),
                     QStringLiteral("Installer reported an error after ten lines"), {},
                     [](BootstrapManager& m) {
                         // 6 shared lines + 4 added below gives the ten lines the description
                         // promises.
                         QStringList log = kInstallLog;
                         log << QStringLiteral("[phase] Writing service definition")
                             << QStringLiteral("systemctl --user daemon-reload")
                             << QStringLiteral("Failed to connect to bus: No medium found")
                             << QStringLiteral("[error] Could not register the capture service");
                         m.setLogLines(log);
                         m.setPhase(BootstrapPhase::failed(
                             QStringLiteral("Could not register the capture service")));
                     });
    list << firstRun(
        QStringLiteral("first-run-error-no-log"), QStringLiteral("Installer exited silently"), {},
        [](BootstrapManager& m) {
            // No log lines are set, so the failure shows with an empty log.
            m.setPhase(BootstrapPhase::failed(QStringLiteral("Installer exited with code 3.")));
        });
    list << firstRun(QStringLiteral("first-run-error-files-missing"),
                     QStringLiteral("Files missing after the Accessibility step"), {},
                     [](BootstrapManager& m) {
                         m.setLogLines({QStringLiteral("[ok] daemon running")});
                         // The message carries a newline, so the error text spans two lines.
                         m.setPhase(BootstrapPhase::failed(QStringLiteral(
                             "Installation files missing after setup.\nPlease click Retry.")));
                     });
    // These come after the first-run fixtures and before the gallery, which fixes their place in
    // `--list`.
    list << popoverFixtures();
    list << searchFixtures();
    list << PreviewFixture{
        QStringLiteral("components"),
        QStringLiteral("Shared components: cards, buttons, switches, every status badge"), [] {
            // A plain PreviewScene has no properties, and bootstrap(), manager() and popover() all
            // stay null.
            auto scene = std::make_unique<PreviewScene>();
            scene->qmlUrl = QStringLiteral("qrc:/mimora-preview/ComponentGallery.qml");
            return scene;
        }};
    return list;
}

} // namespace

// The function-local static is built on first use and lives until exit. References from this
// function and pointers from findPreviewFixture therefore never dangle.
const QList<PreviewFixture>& previewFixtures() {
    static const QList<PreviewFixture> fixtures = makeFixtures();
    return fixtures;
}

// This is a linear scan over the fixture list. An unknown name yields null, which main reports
// with exit code 2.
const PreviewFixture* findPreviewFixture(const QString& name) {
    for (const PreviewFixture& f : previewFixtures()) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

} // namespace mimora::preview
