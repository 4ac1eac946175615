// The Obsidian wiki through the manager: exports claimed against the other jobs, the
// auto-sync, the back-end's export settings, vault setup and registration, and the note
// actions, over a fake back-end in a temporary home.

#include "obsidian/SyncSettings.h"
#include "state/JobScheduler.h"
#include "state/MimoraManager.h"
#include "state/SettingsKeys.h"
#include "support/FakeTool.h"
#include "support/ManagerEnv.h"

#include <QDir>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::FakeTool;
using mimora::test::ManagerEnv;

namespace {

// A back-end that keeps the export settings and the overrides in files of the home, and
// records every command.
struct WikiBackend {
    // The home path fills %1 as the directory for the state files. The first case answers ui reads
    // from those files and prints nothing when a file is missing. The second handles writes:
    // set-export-mode stores its argument, set-override writes a one-entry hidden list for --hide
    // and an empty list otherwise, and export prints a fixed summary. Other commands, such as
    // set-transcript-mode and improve-titles, are only recorded and exit 0, so no transcript mode
    // is ever stored.
    explicit WikiBackend(ManagerEnv& e)
        : env(e), tool(e.profile.helperExecutable, QString(R"(d='%1'
case "$1 $2" in
    "ui obsidian-export-mode") cat "$d/export-mode" 2>/dev/null ;;
    "ui obsidian-transcript-mode") cat "$d/transcript-mode" 2>/dev/null ;;
    "ui obsidian-title-upgrade-count") cat "$d/count" 2>/dev/null ;;
    "ui session-overrides") cat "$d/overrides" 2>/dev/null ;;
esac
case "$1" in
    set-export-mode) printf '%s' "$2" > "$d/export-mode" ;;
    set-override) if [ "$3" = --hide ]; then printf '[{"session_id":"%s","hidden_from_obsidian":true}]' "$2" > "$d/overrides"
                  else printf '[]' > "$d/overrides"; fi ;;
    export) printf '3 notes written, 0 unchanged, 0 removed\n' ;;
esac
exit 0)")
                                                      .arg(e.home.path())) {}

    // Calls are matched on their first argument only, so every export counts whatever vault path
    // it was given.
    int runs(const QString& command) const {
        int n = 0;
        for (const QStringList& call : tool.calls())
            n += call.value(0) == command ? 1 : 0;
        return n;
    }

    ManagerEnv& env;
    FakeTool tool;
};

// Every toast the manager shows, in order.
QStringList* recordToasts(MimoraManager& m) {
    // The list is freed when the manager is destroyed, so callers must neither delete it nor use
    // it afterwards. Empty messages are skipped, so clearing a toast adds no entry.
    auto* toasts = new QStringList;
    QObject::connect(&m, &MimoraManager::toastMessageChanged, &m, [&m, toasts] {
        if (!m.toastMessage().isEmpty())
            *toasts << m.toastMessage();
    });
    QObject::connect(&m, &QObject::destroyed, [toasts] { delete toasts; });
    return toasts;
}

// Creates the folder under Documents in the temporary home and returns its path for use as a
// vault.
QString vaultIn(ManagerEnv& env, const QString& name = "Vault") {
    const QString path = env.home.path() + "/Documents/" + name;
    QDir().mkpath(path);
    return path;
}

} // namespace

TEST(ObsidianJobs, ExportIsClaimedOnlyWhenNoOtherJobRuns) {
    // Each blocker sets one in-flight flag on a fresh scheduler, and any single one is enough to
    // refuse the export claim.
    const std::vector<std::pair<const char*, std::function<void(JobScheduler&)>>> blockers = {
        {"export", [](JobScheduler& j) { j.exportInFlight = true; }},
        {"index", [](JobScheduler& j) { j.indexInFlight = true; }},
        {"embed", [](JobScheduler& j) { j.embedInFlight = true; }},
        {"titles", [](JobScheduler& j) { j.titleImprovementInFlight = true; }},
    };
    for (const auto& [name, block] : blockers) {
        JobScheduler jobs;
        block(jobs);
        EXPECT_FALSE(jobs.claimExportJob()) << name;
    }
    JobScheduler jobs;
    EXPECT_TRUE(jobs.claimExportJob());
    // A claimed export in turn blocks the index job.
    EXPECT_FALSE(jobs.claimIndexJob(QDateTime::currentDateTimeUtc(), false)); // and it keeps them out
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(jobs.autoSyncDue(t0));
    jobs.lastObsidianAutoSyncStartedAt = t0;
    // Auto-sync is due when nothing has run yet; after a start it is due only once 600 seconds
    // have passed, so 599 is too early and 600 is due.
    EXPECT_FALSE(jobs.autoSyncDue(t0.addSecs(599)));
    EXPECT_TRUE(jobs.autoSyncDue(t0.addSecs(600)));
}

TEST(ObsidianSync, SettingsReadBackWithTheirDefaults) {
    struct Case {
        QString exportMode, transcriptMode, count, overrides;
        ObsidianSettings want;
    };
    // Each case gives raw output for export mode, transcript mode, upgrade count and overrides,
    // plus the expected result. Surrounding whitespace and a leading plus are accepted. Wrong
    // case, trailing words, a count beyond int range, or overrides that are not an array fall back
    // to all, readable, 0 and none. An object without session_id is dropped, and a negative count
    // is kept.
    const std::vector<Case> cases = {
        {" pinned_only \n", "full\n", "+3\n", R"([{"session_id":"a","hidden_from_obsidian":true},{"x":1}])",
         {"pinned_only", "full", 3, {{"a", SessionOverride{"a", std::nullopt, true, std::nullopt, std::nullopt}}}}},
        {"Pinned_Only", "FULL", "3 titles", "[1]", {"all", "readable", 0, {}}},
        {"", "", "", "", {"all", "readable", 0, {}}},
        {"all", "readable", "99999999999", "{}", {"all", "readable", 0, {}}},
        {"all", "readable", "-2", "[]", {"all", "readable", -2, {}}},
    };
    for (const Case& c : cases) {
        const ObsidianSettings s = obsidianSettingsFrom(c.exportMode, c.transcriptMode, c.count, c.overrides);
        EXPECT_EQ(s.exportMode, c.want.exportMode) << c.exportMode.toStdString();
        EXPECT_EQ(s.transcriptMode, c.want.transcriptMode) << c.transcriptMode.toStdString();
        EXPECT_EQ(s.titleUpgradeCount, c.want.titleUpgradeCount) << c.count.toStdString();
        EXPECT_EQ(s.overrides, c.want.overrides) << c.overrides.toStdString();
    }
}

TEST(ObsidianSync, SyncNowShowsForAtLeastASecondAndASecondPressIsBusy) {
    ManagerEnv env;
    WikiBackend backend(env);
    env.settings.setValue(keys::obsidianVaultPath, vaultIn(env));
    MimoraManager m(env.services());
    QStringList* toasts = recordToasts(m);

    // Both presses come before any queue runs: the second finds the export already claimed, so the
    // busy toast follows the syncing one.
    m.syncObsidianNow();
    m.syncObsidianNow();
    EXPECT_EQ(*toasts, (QStringList{"Syncing Obsidian…", "Obsidian sync is busy. Try again in a moment."}));
    env.dispatcher.runMain();
    EXPECT_TRUE(m.obsidianExporting());

    // The command returns at once; the card still shows the export for one second.
    env.dispatcher.runGlobal(Qos::utility);
    EXPECT_EQ(backend.runs("export"), 1);
    // 0.9 s after the command finished, both the flag and the scheduler claim are still held; the
    // last 0.1 s, which completes one second, releases both and records the export time.
    env.dispatcher.advance(0.9);
    EXPECT_TRUE(m.obsidianExporting());
    EXPECT_TRUE(m.jobs->exportInFlight);
    env.dispatcher.advance(0.1);
    EXPECT_FALSE(m.obsidianExporting());
    EXPECT_FALSE(m.jobs->exportInFlight);
    ASSERT_TRUE(m.obsidianLastExported().has_value());
    EXPECT_EQ(*m.obsidianLastExported(), env.clock.now());

    // A slow command keeps it on past the second.
    ASSERT_TRUE(m.startObsidianExport(*m.obsidianVaultPath()));
    // The direct start shows no toast. Advancing 1.5 s without running the utility queue leaves
    // the command unfinished, so the flag outlasts the one-second minimum until the command
    // returns.
    env.dispatcher.advance(1.5);
    EXPECT_TRUE(m.obsidianExporting());
    env.dispatcher.runGlobal(Qos::utility);
    EXPECT_FALSE(m.obsidianExporting());
    EXPECT_TRUE(backend.tool.calls().contains(QStringList({"export", "obsidian", *m.obsidianVaultPath()})));

    // No vault: nothing to sync into.
    ManagerEnv bare;
    // A separate environment with no vault setting.
    MimoraManager none(bare.services());
    QStringList* noneToasts = recordToasts(none);
    none.syncObsidianNow();
    EXPECT_EQ(*noneToasts, QStringList{"Set an Obsidian vault first"});
    EXPECT_FALSE(none.jobs->exportInFlight);
}

TEST(ObsidianSync, AutoSyncRetriesAfterOtherJobsAndThenWaitsTenMinutes) {
    ManagerEnv env;
    WikiBackend backend(env);
    env.settings.setValue(keys::obsidianVaultPath, vaultIn(env));
    MimoraManager m(env.services());
    // One scheduler turn: refresh, run everything queued, then let the one-second export display
    // lapse so the claim is free for the next turn.
    const auto tick = [&] {
        m.refresh();
        env.dispatcher.drain();
        env.dispatcher.advance(1.0); // the export's minimum display
    };
    env.dispatcher.drain(); // start-up refresh: the index job goes first and refuses the export
    EXPECT_EQ(backend.runs("export"), 0);
    EXPECT_FALSE(m.jobs->lastObsidianAutoSyncStartedAt.has_value());
    tick(); // the embed job's turn
    EXPECT_EQ(backend.runs("export"), 0);
    tick();
    EXPECT_EQ(backend.runs("export"), 1);
    const QDateTime started = *m.jobs->lastObsidianAutoSyncStartedAt;

    for (int i = 0; i < 5; ++i) {
        env.clock.advance(60);
        tick();
    }
    EXPECT_EQ(backend.runs("export"), 1); // not ten minutes yet
    // Steps forward 30 s at a time until ten minutes have passed since the first export and a
    // second one has run; the 900-second bound stops the loop if the export never comes.
    while (env.clock.now() < started.addSecs(600) || backend.runs("export") < 2) {
        env.clock.advance(30);
        tick();
        ASSERT_LT(env.clock.now(), started.addSecs(900));
    }
    EXPECT_EQ(backend.runs("export"), 2);
    ASSERT_TRUE(m.obsidianLastExported().has_value());
    EXPECT_GE(*m.obsidianLastExported(), started.addSecs(600));
}

TEST(ObsidianSync, TurningAutoSyncOnExportsAtTheNextTickAndOffStopsIt) {
    ManagerEnv env;
    WikiBackend backend(env);
    env.settings.setValue(keys::obsidianVaultPath, vaultIn(env));
    MimoraManager m(env.services());
    QStringList* toasts = recordToasts(m);
    env.dispatcher.drain();
    // Nothing else is due: the index and embed jobs and the auto-sync ran a minute ago.
    const QDateTime now = env.clock.now();
    // Marking all three as just started leaves nothing due, so toggling auto-sync alone decides
    // whether an export runs.
    m.jobs->lastIndexStartedAt = m.jobs->lastEmbedStartedAt = m.jobs->lastObsidianAutoSyncStartedAt = now;

    m.setObsidianAutoSync(false);
    env.dispatcher.drain();
    EXPECT_FALSE(m.obsidianAutoSyncEnabled());
    EXPECT_FALSE(env.settings.boolValue(keys::obsidianAutoSyncEnabled));
    env.clock.advance(3600);
    // An hour later, index and embed are marked fresh again, so only auto-sync could claim the
    // turn; while it is off, no export runs.
    m.jobs->lastIndexStartedAt = m.jobs->lastEmbedStartedAt = env.clock.now();
    m.refresh();
    env.dispatcher.drain();
    EXPECT_EQ(backend.runs("export"), 0);

    // The last auto-sync is only a minute back, yet turning auto-sync on makes the very next
    // refresh export, without the ten-minute wait.
    m.jobs->lastObsidianAutoSyncStartedAt = env.clock.now().addSecs(-60);
    m.setObsidianAutoSync(true);
    env.dispatcher.drain();
    m.refresh();
    env.dispatcher.drain();
    EXPECT_EQ(backend.runs("export"), 1);
    EXPECT_TRUE(env.settings.boolValue(keys::obsidianAutoSyncEnabled));
    EXPECT_EQ(*toasts, (QStringList{"Obsidian auto-sync off", "Obsidian auto-sync on"}));
}

TEST(ObsidianSync, ModesShowAtOnceAndThenWhatTheBackendKept) {
    ManagerEnv env;
    WikiBackend backend(env);
    MimoraManager m(env.services());
    env.dispatcher.drain();
    m.setObsidianExportMode("pinned_only");
    // Running only the main queue shows the new mode before the back-end call; after the drain,
    // the value read back from the script's file is the same.
    env.dispatcher.runMain();
    EXPECT_EQ(m.obsidianExportMode(), "pinned_only");
    env.dispatcher.drain();
    EXPECT_TRUE(backend.tool.calls().contains(QStringList({"set-export-mode", "pinned_only"})));
    EXPECT_EQ(m.obsidianExportMode(), "pinned_only");

    // The back-end does not keep the note detail: the load shows its value again.
    m.setObsidianTranscriptMode("full");
    env.dispatcher.runMain();
    EXPECT_EQ(m.obsidianTranscriptMode(), "full");
    env.dispatcher.drain();
    // The script stores no transcript mode, so the reload after the write finds no file and the
    // default, readable, comes back.
    EXPECT_EQ(m.obsidianTranscriptMode(), "readable");
    // Mixed-case Full is not taken as written: the call recorded for the back-end carries
    // readable.
    m.setObsidianTranscriptMode("Full");
    env.dispatcher.drain();
    EXPECT_TRUE(backend.tool.calls().contains(QStringList({"set-transcript-mode", "readable"})));
}

TEST(ObsidianSync, ImprovingTitlesKeepsExportsAndJobsOut) {
    ManagerEnv env;
    WikiBackend backend(env);
    env.settings.setValue(keys::obsidianVaultPath, vaultIn(env));
    MimoraManager m(env.services());
    QStringList* toasts = recordToasts(m);
    // The title job claims the scheduler synchronously, so the sync press right after it is
    // refused with the busy toast.
    m.improveOldTitles();
    EXPECT_TRUE(m.jobs->titleImprovementInFlight);
    m.syncObsidianNow();
    EXPECT_EQ(toasts->value(0), "Obsidian sync is busy. Try again in a moment.");
    env.dispatcher.drain();
    EXPECT_FALSE(m.obsidianImprovingTitles());
    EXPECT_FALSE(m.jobs->titleImprovementInFlight);
    EXPECT_EQ(backend.runs("improve-titles"), 1);

    // During an export, a request is ignored without a word.
    ASSERT_TRUE(m.startObsidianExport(*m.obsidianVaultPath()));
    env.dispatcher.runMain();
    toasts->clear();
    m.improveOldTitles();
    env.dispatcher.drain();
    EXPECT_EQ(backend.runs("improve-titles"), 1);
    EXPECT_TRUE(toasts->isEmpty());
}

TEST(ObsidianVault, CreateRegistersAndOpensTheNestedFolderWhenThereIsOne) {
    ManagerEnv env;
    WikiBackend backend(env);
    // The fake workspace reports the application as installed and the obsidian scheme as openable,
    // so creation ends by opening an address.
    env.workspace.installed.insert("md.obsidian", "/usr/share/applications/obsidian.desktop");
    env.workspace.openableSchemes << "obsidian";
    // A Mimora-Wiki folder already inside the default vault folder makes that nested folder the
    // vault that is chosen.
    const QString nested = env.profile.defaultVaultFolder + "/Mimora-Wiki";
    QDir().mkpath(nested);
    MimoraManager m(env.services());
    EXPECT_TRUE(m.obsidianInstalled());
    env.dispatcher.drain(); // the start-up index job, which would refuse the export, is over
    QStringList* toasts = recordToasts(m);

    m.createDefaultVault();
    EXPECT_EQ(env.settings.stringValue(keys::obsidianVaultPath), nested);
    const QString registry = env.profile.obsidianRegistryFolders.first() + "/obsidian.json";
    // The registry path is made relative to the temporary home by dropping the home path and the
    // slash after it.
    const QJsonObject vaults = QJsonDocument::fromJson(env.home.read(registry.mid(env.home.path().size() + 1)))
                                   .object()
                                   .value("vaults")
                                   .toObject();
    ASSERT_EQ(vaults.size(), 1);
    const QString id = vaults.keys().first();
    // The new vault id is 16 upper-case hex digits, and the open address passes it as the vault
    // parameter.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{16}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(vaults.value(id).toObject().value("path").toString(), nested);
    EXPECT_EQ(env.workspace.openedUrls, QStringList{"obsidian://open?vault=" + id});
    EXPECT_EQ(*toasts, QStringList{"Opening Mimora-Wiki in Obsidian"});

    // The export into the new vault runs from queued work, after createDefaultVault has returned.
    env.dispatcher.drain();
    EXPECT_EQ(m.obsidianVaultPath(), nested);
    EXPECT_TRUE(backend.tool.calls().contains(QStringList({"export", "obsidian", nested})));

    // Opening again reuses the id.
    m.openVaultInObsidian(nested);
    EXPECT_EQ(env.workspace.openedUrls.last(), "obsidian://open?vault=" + id);
}

TEST(ObsidianVault, AnUnparsableRegistryIsLeftAloneAndTheVaultOpensByName) {
    ManagerEnv env;
    env.workspace.installed.insert("md.obsidian", "/usr/bin/obsidian");
    env.workspace.openableSchemes << "obsidian";
    // The registry file holds truncated JSON that cannot be parsed.
    const QString registry = env.home.write(".config/obsidian/obsidian.json", "{\"vaults\": {\"A\": ");
    MimoraManager m(env.services());
    QStringList* toasts = recordToasts(m);
    const QString vault = vaultIn(env, "My Vault ü");

    m.openVaultInObsidian(vault);
    EXPECT_EQ(env.home.read(".config/obsidian/obsidian.json"), "{\"vaults\": {\"A\": ");
    // With no id from the registry, the vault is opened by its folder name, percent-encoded down
    // to the UTF-8 bytes of ü.
    EXPECT_EQ(env.workspace.openedUrls, QStringList{"obsidian://open?vault=My%20Vault%20%C3%BC"});
    EXPECT_EQ(*toasts, (QStringList{"Couldn't register Obsidian vault", "Opening My Vault ü in Obsidian"}));

    // Without a handler for obsidian:// addresses Obsidian itself is started and handed the
    // folder: not its last vault, which the registry could not change.
    env.workspace.openableSchemes.clear();
    m.openVaultInObsidian(vault);
    // The expected address carries the full folder path, percent-encoded so that its slashes
    // become %2F.
    const QString byPath = "obsidian://open?path=" + QString::fromLatin1(QUrl::toPercentEncoding(vault));
    EXPECT_TRUE(byPath.contains("%2FMy%20Vault%20%C3%BC")) << byPath.toStdString();
    // The address is handed straight to the installed application's path rather than the
    // application being launched on its own.
    EXPECT_EQ(env.workspace.urlsOpenedWith, (QList<QStringList>{{byPath, "/usr/bin/obsidian"}}));
    EXPECT_TRUE(env.workspace.openedApplications.isEmpty());
    EXPECT_EQ(toasts->last(), "Opening My Vault ü folder in Obsidian");

    // When it cannot be started, the toast says why.
    env.workspace.startFailure = "execve: Permission denied";
    // The fake workspace's failure text appears verbatim after the toast's prefix.
    m.openVaultInObsidian(vault);
    EXPECT_EQ(toasts->last(), "Couldn't open vault: execve: Permission denied");

    toasts->clear();
    // No vault gives the set-vault toast; with no application installed, the missing-application
    // text is shown and nothing starts, as the single recorded launch shows.
    m.openVaultInObsidian(std::nullopt);
    env.workspace.installed.clear();
    m.openVaultInObsidian(vault);
    EXPECT_EQ(*toasts, (QStringList{"Set an Obsidian vault first", env.profile.texts.obsidianMissing}));
    EXPECT_EQ(env.workspace.urlsOpenedWith.size(), 1);
}

TEST(ObsidianVault, TheChooserConnectsTheFolderItsRulesPick) {
    ManagerEnv env;
    WikiBackend backend(env);
    MimoraManager m(env.services());
    const QString outer = vaultIn(env, "Mimora-Wiki");
    QDir().mkpath(outer + "/Mimora-Wiki");

    // The answers are used in order: an empty string cancels, then the inner Mimora-Wiki folder is
    // picked. The stored path is the outer folder, which has the same name.
    env.dialogs.fileAnswers = {QString(), outer + "/Mimora-Wiki"};
    m.chooseExistingVault(); // cancelled
    env.dispatcher.drain();
    EXPECT_EQ(m.obsidianVaultPath(), std::nullopt);
    m.chooseExistingVault();
    env.dispatcher.drain();
    EXPECT_EQ(m.obsidianVaultPath(), outer);
    EXPECT_EQ(env.settings.stringValue(keys::obsidianVaultPath), outer);

    // Both presses opened a dialog; the first request is checked for folder-only mode, button
    // text, start folder and message.
    ASSERT_EQ(env.dialogs.files.size(), 2u);
    const FileRequest& request = env.dialogs.files.front();
    EXPECT_TRUE(request.foldersOnly);
    EXPECT_EQ(request.prompt, "Connect");
    EXPECT_EQ(request.startFolder, env.home.path() + "/Documents");
    EXPECT_TRUE(request.message.startsWith("Pick the folder that should directly contain index.md"));
}

TEST(ObsidianNotes, NotesOpenThroughTheirAddressAndMissingOnesSaySo) {
    ManagerEnv env;
    WikiBackend backend(env);
    const QString vault = vaultIn(env, "My Vault");
    // Each note carries front matter with its type and ids, and the session note's file name has a
    // space and ü to test address encoding.
    env.home.write("Documents/My Vault/Claude/Plan ü.md",
                   "---\nmimora_managed: true\ntype: session\nsession_id: \"s1\"\n---\n# Plan\n");
    env.home.write("Documents/My Vault/Pins/Pin.md",
                   "---\nmimora_managed: true\ntype: pin\npin_id: \"p1\"\nsession_id: \"s1\"\n---\n# Pin\n");
    env.settings.setValue(keys::obsidianVaultPath, vault);
    env.workspace.openableSchemes << "obsidian";
    MimoraManager m(env.services());
    env.dispatcher.drain();
    QStringList* toasts = recordToasts(m);

    m.openSessionNoteInObsidian("s1");
    PinEntry pin;
    pin.pin_id = "p1";
    m.openPinNoteInObsidian(pin);
    // s2 and p2 have no notes, so these calls give the two not-found toasts; the found notes open
    // with a vault-relative path without .md.
    m.openSessionNoteInObsidian("s2");
    pin.pin_id = "p2";
    m.openPinNoteInObsidian(pin);
    env.dispatcher.drain();
    EXPECT_EQ(env.workspace.openedUrls,
              (QStringList{"obsidian://open?vault=My%20Vault&file=Claude%2FPlan%20%C3%BC",
                           "obsidian://open?vault=My%20Vault&file=Pins%2FPin"}));
    EXPECT_EQ(*toasts, (QStringList{"Note not found in Obsidian. Run sync first.",
                                    "Pin note not found in Obsidian. Run sync first."}));

    toasts->clear();
    // While an export is marked as running, opening a note is refused with a toast.
    m.setObsidianExporting(true);
    m.openSessionNoteInObsidian("s1");
    EXPECT_EQ(*toasts, QStringList{"Obsidian sync is updating. Try again in a moment."});
}

TEST(ObsidianNotes, HidingTogglesWithWhatTheBackendKept) {
    ManagerEnv env;
    WikiBackend backend(env);
    MimoraManager m(env.services());
    env.dispatcher.drain();
    QStringList* toasts = recordToasts(m);

    // Each toggle sends set-override and then reads the overrides back, so the hidden state is
    // whatever the script stored: an entry for --hide, an empty list for --show.
    m.toggleHiddenFromObsidian("s1");
    env.dispatcher.drain();
    EXPECT_TRUE(m.isHiddenFromObsidian("s1"));
    m.toggleHiddenFromObsidian("s1");
    env.dispatcher.drain();
    EXPECT_FALSE(m.isHiddenFromObsidian("s1"));
    EXPECT_TRUE(backend.tool.calls().contains(QStringList({"set-override", "s1", "--hide"})));
    EXPECT_TRUE(backend.tool.calls().contains(QStringList({"set-override", "s1", "--show"})));
    EXPECT_EQ(*toasts, (QStringList{"Hidden from Obsidian", "Unhidden — will appear in Obsidian"}));
}
