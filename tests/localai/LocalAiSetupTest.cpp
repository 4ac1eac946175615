// The two local AI setups and the refresh's model states, through MimoraManager, against
// fake `ollama`, `curl`, `which` and `brew` executables, the real curl and a loopback
// server standing in for Ollama's download and its local server.

#include "ArchiveFixture.h"
#include "localai/LocalAiTexts.h"
#include "localai/OllamaService.h"
#include "state/MimoraManager.h"
#include "support/FakeTool.h"
#include "support/HttpPeer.h"
#include "support/ManagerEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace mimora;
using namespace mimora::test;
namespace text = mimora::localai_text;

namespace {

// Routes on the loopback server: the readiness probe, the archive and the checksum list.
const QString kTags = "/api/tags";
const QString kArchive = "/download/ollama-linux-amd64.tar.zst";
const QString kSums = "/download/sha256sum.txt";

// An `ollama` whose models live in a state file: `pull` adds the model unless the test
// says how that pull goes instead, `list` prints them (and, as the real one, succeeds with none).
QString ollamaBody(const QString& stateFile, const QString& embedPull = {}, const QString& chatPull = {}) {
    // "$2" is the pulled model, so the chat pull writes "llama3.2:3b:latest  ..."; list still
    // matches it by the part before the first colon.
    const QString add = QString("echo \"$2:latest  0a1b2c  274 MB  now\" >> '%1'").arg(stateFile);
    // The three-string arg fills %1 to %3 in one pass, so a "%" inside a caller's pull body, such
    // as "45%", is left as it is.
    return QString("case \"$1 $2\" in\n"
                   "  'serve '*) exit 0 ;;\n"
                   "  'pull nomic-embed-text') %2 ;;\n"
                   "  'pull llama3.2:3b') %3 ;;\n"
                   "  'list '*) echo 'NAME  ID  SIZE  MODIFIED'; cat '%1' 2>/dev/null; exit 0 ;;\n"
                   "esac\n")
        .arg(stateFile, embedPull.isEmpty() ? add : embedPull, chatPull.isEmpty() ? add : chatPull);
}

// Points a ManagerEnv's profile at scripted tools in its home and at the loopback server. Tests
// may change env.profile or routes between construction and start(), so start() comes last.
struct LocalAiRig {
    ManagerEnv env;
    HttpPeer http;
    QString ollamaPath = env.home.path() + "/.local/bin/ollama";
    QString brewPlace = env.home.path() + "/linuxbrew/bin/ollama";
    QString modelState = env.home.path() + "/models.txt";
    // which finds nothing, so ollama is only looked for at the profile's paths.
    FakeTool which{env.home.toolDir() + "/which", "exit 1"};
    FakeTool helper{env.profile.helperExecutable, "echo 'embedded 0 messages'"};
    // serveArchive points this at the scratch script the archive was built from, and the tests
    // read the unpacked ollama's runs from there.
    QString ollamaCalls = ollamaPath; // where the fake `ollama` records its runs
    std::unique_ptr<MimoraManager> m;
    QStringList shown; // every step text, in order

    LocalAiRig() {
        Profile& p = env.profile;
        p.ollamaExecutables = {ollamaPath, brewPlace};
        p.brewExecutables = {env.home.toolDir() + "/brew"};
        p.which = which.path();
        p.curl = "/usr/bin/curl";
        p.ollamaReadinessUrl = http.url(kTags);
        p.ollamaDownloadUrl = http.url(kArchive);
        p.ollamaChecksumUrl = http.url(kSums);
        p.temporaryFolder = env.home.path() + "/tmp";
        QDir().mkpath(p.temporaryFolder);
        // By default the readiness probe answers at once with no models.
        http.route(kTags, {200, R"({"models":[]})"});
    }
    void start() {
        m = std::make_unique<MimoraManager>(env.services());
        m->localAiLimits.pull = {30, 0.5};
        m->localAiLimits.checksum = m->localAiLimits.download = {30, 0};
        // The connection is made after the first drain, so shown only collects texts from work the
        // test starts.
        env.dispatcher.drain();
        QObject::connect(m.get(), &MimoraManager::ollamaInstallProgressChanged, [this] {
            // The empty progress of a finished setup is not recorded.
            if (!m->ollamaInstallProgress().isEmpty())
                shown << m->ollamaInstallProgress();
        });
    }
    // Serves an archive whose bin/ollama is the given fake, with its right sum.
    void serveArchive(const QString& ollamaScriptBody, const QByteArray& sums = {}) {
        const QString scratch = env.home.path() + "/scratch-ollama";
        FakeTool tool(scratch, ollamaScriptBody);
        QFile f(scratch);
        f.open(QIODevice::ReadOnly);
        const QString file = env.home.path() + "/fixture.tar.zst";
        // The archive holds the script as an executable bin/ollama plus a library file, so
        // unpacking creates both folders.
        writeTarZst(file, {ArchiveEntry::file("bin/ollama", f.readAll(), 0755),
                           ArchiveEntry::file("lib/ollama/libggml-base.so", "elf")});
        QFile a(file);
        a.open(QIODevice::ReadOnly);
        const QByteArray archive = a.readAll();
        http.route(kArchive, {200, archive});
        // The default list carries the real digest of the served bytes in the "./name" form; a
        // test passes its own list to force a mismatch.
        http.route(kSums, {200, sums.isEmpty() ? sha256Hex(archive) + "  ./ollama-linux-amd64.tar.zst\n" : sums});
        ollamaCalls = scratch;
    }
};

// The detached `serve` records itself a moment after it was started.
bool eventuallyCalled(const QString& tool, const QStringList& call) {
    // Polls every 20 ms for up to 5 s, since the detached serve writes its record after the setup
    // returns.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (FakeTool::callsAt(tool).contains(call))
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

TEST(LocalAiSetup, InstallsFromTheVerifiedArchiveStartsTheServerAndPullsBothModels) {
    LocalAiRig rig;
    rig.serveArchive(ollamaBody(rig.modelState));
    rig.http.route(kTags, {200, R"({"models":[]})", 3}); // answers once `serve` had time
    rig.start();

    rig.m->setUpLocalAI();
    // The second press must be ignored: each pull is counted once below.
    rig.m->setUpLocalAI(); // a second press before the flag shows
    // runMain runs the queued main-thread work only, enough to see the flag before the background
    // steps run.
    rig.env.dispatcher.runMain();
    EXPECT_TRUE(rig.m->isInstallingOllama());
    rig.env.dispatcher.drain();

    // The starting text appears because the first readiness probe missed; indexing follows the two
    // pulls.
    EXPECT_EQ(rig.shown, QStringList({rig.env.profile.texts.ollamaDownloading, text::starting,
                                      text::downloadingSearchModel, text::downloadingChatModel, text::indexing}));
    EXPECT_FALSE(rig.m->isInstallingOllama());
    EXPECT_EQ(rig.m->ollamaInstallProgress(), "");
    EXPECT_TRUE(rig.m->semanticSearchEnabled());
    EXPECT_TRUE(rig.m->chatModelReady());
    EXPECT_TRUE(QFileInfo(rig.ollamaPath).isExecutable());
    EXPECT_TRUE(eventuallyCalled(rig.ollamaCalls, {"serve"}));
    const QList<QStringList> calls = FakeTool::callsAt(rig.ollamaCalls);
    EXPECT_EQ(calls.count({"pull", "nomic-embed-text"}), 1);
    EXPECT_EQ(calls.count({"pull", "llama3.2:3b"}), 1);
    EXPECT_LT(calls.indexOf({"pull", "nomic-embed-text"}), calls.indexOf({"pull", "llama3.2:3b"}));
    // The helper's embed run is the indexing step after the search model arrived.
    EXPECT_EQ(rig.helper.calls().count({"embed"}), 1);
    // First probe, two misses with a pause each, the answer, then the decisive probe.
    EXPECT_EQ(rig.http.hits(kTags), 5);
    EXPECT_DOUBLE_EQ(rig.env.clock.slept, 2.0);
}

TEST(LocalAiSetup, FailuresShowTheirTextForFiveSecondsThenTheCardIsIdle) {
    const struct {
        const char* what;
        std::function<void(LocalAiRig&)> arrange;
        QString failure;
    } cases[] = {
        {"no Ollama, no Homebrew, no published sums",
         [](LocalAiRig& r) { r.http.route(kSums, {404, ""}); }, text::checksumUnavailable},
        {"archive that does not match its sum",
         [](LocalAiRig& r) {
             // A list whose sum cannot match the served archive.
             r.serveArchive(ollamaBody(r.modelState), QByteArray(64, 'e') + "  ./ollama-linux-amd64.tar.zst\n");
         },
         text::checksumMismatch},
        {"sums there, archive download fails",
         [](LocalAiRig& r) {
             r.serveArchive(ollamaBody(r.modelState));
             r.http.route(kArchive, {500, ""});
         },
         text::installFailed},
        {"no network at all",
         [](LocalAiRig& r) {
             // curl fails to resolve any host, so the checksum list, fetched first, is the failing
             // step.
             FakeTool offline(r.env.home.toolDir() + "/curl",
                              "echo 'curl: (6) Could not resolve host: github.com' >&2; exit 6");
             r.env.profile.curl = offline.path();
             r.env.profile.ollamaDownloadUrl = "https://github.com/ollama/ollama/releases/latest/download/"
                                               "ollama-linux-amd64.tar.zst";
             r.env.profile.ollamaChecksumUrl = "https://github.com/ollama/ollama/releases/latest/download/sha256sum.txt";
         },
         text::checksumUnavailable},
        {"Homebrew's install leaves no Ollama",
         [](LocalAiRig& r) {
             r.http.route(kSums, {404, ""});
             // Homebrew is there but installs nothing; the text shown is still the checksum one.
             FakeTool(r.env.profile.brewExecutables[0], "exit 1");
         },
         text::checksumUnavailable},
        {"server that never becomes ready",
         [](LocalAiRig& r) {
             FakeTool(r.ollamaPath, ollamaBody(r.modelState));
             // The probe answers too late to count, so the server never counts as ready.
             r.http.route(kTags, {200, "{}", 1000});
         },
         text::didNotStart},
        {"search model pull that stalls",
         [](LocalAiRig& r) { FakeTool(r.ollamaPath, ollamaBody(r.modelState, "exec sleep 20")); },
         text::searchModelFailed},
    };
    for (const auto& c : cases) {
        LocalAiRig rig;
        c.arrange(rig);
        rig.start();
        QElapsedTimer took;
        took.start();
        rig.m->setUpLocalAI();
        rig.env.dispatcher.drain();
        EXPECT_LT(took.elapsed(), 10000) << c.what; // a stalled step does not hold the setup
        // The failure stays on the card with the installing flag set for five seconds of
        // dispatcher time: still set at 4.9, cleared at 5.0.
        EXPECT_TRUE(rig.m->isInstallingOllama()) << c.what;
        EXPECT_EQ(rig.m->ollamaInstallProgress(), c.failure) << c.what;
        EXPECT_FALSE(rig.m->semanticSearchEnabled()) << c.what;
        rig.m->setUpLocalAI(); // ignored while the failure shows
        rig.env.dispatcher.advance(4.9);
        EXPECT_TRUE(rig.m->isInstallingOllama()) << c.what;
        rig.env.dispatcher.advance(0.1);
        EXPECT_FALSE(rig.m->isInstallingOllama()) << c.what;
        // The reason stays readable beside "Enable" until the next attempt.
        EXPECT_EQ(rig.m->ollamaInstallProgress(), c.failure) << c.what;
        rig.m->setUpLocalAI();
        rig.env.dispatcher.runMain();
        // A new attempt replaces the old reason as soon as its first step shows.
        EXPECT_NE(rig.m->ollamaInstallProgress(), c.failure) << c.what;
        rig.env.dispatcher.drain();
        // Lets the second attempt's failure run out as well before checking what was left on disk.
        rig.env.dispatcher.advance(5);
        // No case leaves an unpacked library folder behind.
        EXPECT_FALSE(QFileInfo::exists(rig.env.home.path() + "/.local/lib/ollama")) << c.what;
    }
}

TEST(LocalAiSetup, APullThatPaintsProgressPastTheOldOutputCapIsNotStopped) {
    LocalAiRig rig;
    // Ollama repaints its progress line all the time, on a slow link for hours: here
    // 20 MiB of it, more than any limit on output would allow, then the model arrives.
    const QString paint = QString("yes 'pulling 8eeb52dfb3bb:  45% 900 MB/2.0 GB  5.1 KB/s  3h20m' "
                                  "| head -c 20971520; echo 'success'; "
                                  "echo \"$2:latest  0a1b2c  2.0 GB  now\" >> '%1'")
                              .arg(rig.modelState);
    // Only the chat pull paints; the search pull uses the default that records the model.
    FakeTool ollama(rig.ollamaPath, ollamaBody(rig.modelState, {}, paint));
    rig.start();
    rig.m->setUpLocalAI();
    rig.env.dispatcher.drain();
    EXPECT_TRUE(rig.m->semanticSearchEnabled());
    EXPECT_TRUE(rig.m->chatModelReady());
    // One pull: the long output neither stopped it nor caused a retry.
    EXPECT_EQ(ollama.calls().count({"pull", "llama3.2:3b"}), 1);
}

TEST(LocalAiSetup, HomebrewStepsInWhenTheArchiveCannotBeHad) {
    LocalAiRig rig;
    rig.http.route(kSums, {404, ""});
    // brew creates the folder of brewPlace and copies the brewed script there, where the profile
    // looks for ollama.
    FakeTool brew(rig.env.profile.brewExecutables[0],
                  QString("mkdir -p '%1' && cp '%2' '%3/ollama'")
                      .arg(QFileInfo(rig.brewPlace).path(), rig.env.home.path() + "/brewed", QFileInfo(rig.brewPlace).path()));
    // The brewed ollama fails only the chat pull.
    FakeTool brewed(rig.env.home.path() + "/brewed", ollamaBody(rig.modelState, {}, "exit 1"));
    rig.start();
    rig.m->setUpLocalAI();
    rig.env.dispatcher.drain();
    EXPECT_EQ(brew.calls(), QList<QStringList>({{"install", "ollama"}}));
    // The chat model failed to arrive: search works, titles still need setup.
    EXPECT_FALSE(rig.m->isInstallingOllama());
    EXPECT_TRUE(rig.m->semanticSearchEnabled());
    EXPECT_FALSE(rig.m->chatModelReady());
    EXPECT_EQ(rig.shown.first(), rig.env.profile.texts.ollamaDownloading);
    // The default probe answers at once, so no starting text is shown.
    EXPECT_FALSE(rig.shown.contains(text::starting)); // the server answered at once
}

TEST(LocalAiSetup, ChatModelSetupReportsAndOwnsOnlyTheChatFlag) {
    const struct {
        const char* what;
        bool searchReady;
        QString ollamaBodyChat; // empty: the pull works; "-": no Ollama at all
        bool chatReady;
        QString toast;
    } cases[] = {
        {"pull works", true, "", true, ""},
        {"pull fails", true, "exit 1", false, text::chatModelFailed},
        {"Ollama gone", true, "-", false, text::notFound},
    };
    for (const auto& c : cases) {
        LocalAiRig rig;
        // "-" leaves ollamaPath without a file, so setup finds no ollama.
        if (c.ollamaBodyChat != "-")
            FakeTool(rig.ollamaPath, ollamaBody(rig.modelState, {}, c.ollamaBodyChat));
        rig.start();
        rig.m->setSemanticSearchEnabled(c.searchReady);
        rig.m->setUpChatModel();
        rig.env.dispatcher.runMain();
        // The chat-only setup sets just its own flag; the full-setup flag stays clear.
        EXPECT_TRUE(rig.m->isInstallingChatModel()) << c.what;
        EXPECT_FALSE(rig.m->isInstallingOllama()) << c.what;
        rig.env.dispatcher.drain();
        EXPECT_FALSE(rig.m->isInstallingChatModel()) << c.what;
        EXPECT_EQ(rig.m->chatModelReady(), c.chatReady) << c.what;
        // Whatever the chat pull does, search stays as it was set.
        EXPECT_TRUE(rig.m->semanticSearchEnabled()) << c.what;
        EXPECT_EQ(rig.m->toastMessage(), c.toast) << c.what;
    }
}

TEST(LocalAiSetup, SetUpWithoutSearchRunsTheFullSetup) {
    LocalAiRig rig;
    FakeTool ollama(rig.ollamaPath, ollamaBody(rig.modelState));
    rig.start();
    // With search off, the chat button runs the full setup instead, with the full-setup flag.
    rig.m->setUpChatModel();
    rig.env.dispatcher.runMain();
    EXPECT_TRUE(rig.m->isInstallingOllama());
    EXPECT_FALSE(rig.m->isInstallingChatModel());
    rig.env.dispatcher.drain();
    EXPECT_TRUE(rig.m->semanticSearchEnabled());
    EXPECT_TRUE(rig.m->chatModelReady());
}

// An `ollama` with a server of its own: `serve` runs until it is killed (a restart of the
// computer), `list` answers only while it runs, as the real one does. Both models are on
// disk. Where Mimora unpacked it, or elsewhere.
struct ServerRig : LocalAiRig {
    QString pidFile = env.home.path() + "/serve.pid";
    // The script's serve writes its pid to pids and sleeps; list waits up to ten times 0.1 s for
    // that pid to be alive and otherwise fails as a stopped server does.
    explicit ServerRig(bool unpackedByMimora, const QString& serveBody = "echo $$ > \"$pids\"; exec sleep 60") {
        // Under the install prefix the ollama counts as the application's own; under opt it counts
        // as someone else's.
        ollamaPath = unpackedByMimora ? env.profile.ollamaInstallPrefix + "/bin/ollama"
                                      : env.home.path() + "/opt/ollama/bin/ollama";
        env.profile.ollamaExecutables = {ollamaPath};
        FakeTool(ollamaPath, QString("pids='%1'; models='%2'\n"
                                     "case \"$1\" in\n"
                                     "  serve) %3 ;;\n"
                                     "  list) for i in 1 2 3 4 5 6 7 8 9 10; do\n"
                                     "      if [ -s \"$pids\" ] && kill -0 \"$(cat \"$pids\")\" 2>/dev/null; then\n"
                                     "        echo 'NAME  ID  SIZE  MODIFIED'; cat \"$models\"; exit 0; fi\n"
                                     "      sleep 0.1; done\n"
                                     "    echo 'Error: could not connect to ollama app, is it running?' >&2; exit 1 ;;\n"
                                     "esac\n")
                                 .arg(pidFile, modelState, serveBody));
        // Both models are on disk from the start.
        QFile state(modelState);
        state.open(QIODevice::WriteOnly);
        state.write("nomic-embed-text:latest  0a1b  274 MB  now\nllama3.2:3b  a80c  2.0 GB  now\n");
    }
    // Kills the server so no sleep outlives the test.
    ~ServerRig() { reboot(); }
    // What a restart does to the server: it is gone, and nothing started it again yet.
    void reboot() {
        // Kills the recorded server and removes its pid file, so list sees no server until
        // something starts serve again.
        QFile f(pidFile);
        if (f.open(QIODevice::ReadOnly)) {
            const pid_t pid = f.readAll().trimmed().toInt();
            if (pid > 0)
                ::kill(pid, SIGKILL);
        }
        QFile::remove(pidFile);
    }
    bool serverRuns() const {
        QElapsedTimer t;
        t.start();
        // Polls for up to 3 s, since serve starts in the background.
        while (t.elapsed() < 3000) {
            QFile f(pidFile);
            if (f.open(QIODevice::ReadOnly)) {
                const pid_t pid = f.readAll().trimmed().toInt();
                if (pid > 0 && ::kill(pid, 0) == 0)
                    return true;
            }
            QThread::msleep(20);
        }
        return false;
    }
    void refresh() {
        m->refresh();
        env.dispatcher.drain();
    }
};

TEST(LocalAiSetup, AfterARestartMimorasOllamaServiceBringsTheServerBack) {
    // The server is a user service registered through launchctl (here a stand-in that
    // records its calls and starts the unit's command as a service manager would).
    ServerRig rig(true);
    const QString loaded = rig.env.home.path() + "/service-loaded";
    // print succeeds only once bootstrap created the marker file; $3 is empty for print, hence the
    // trailing space in that pattern. bootstrap and kickstart start serve in the background;
    // anything else fails with 113.
    FakeTool launchctl(rig.env.profile.launchctl,
                       QString("case \"$1 $2 $3\" in\n"
                               "  'print '*/%3' ') [ -e '%1' ] || exit 113 ;;\n"
                               "  'bootstrap '*.ollama.service) touch '%1'; '%2' serve >/dev/null 2>&1 & ;;\n"
                               "  'kickstart '*/%3' ') '%2' serve >/dev/null 2>&1 & ;;\n"
                               "  *) echo 'Could not find service' >&2; exit 113 ;;\n"
                               "esac\n")
                           .arg(loaded, rig.ollamaPath, kOllamaServiceLabel));
    const QString domain = QString("gui/%1").arg(rig.env.profile.uid);
    const QString target = domain + "/" + kOllamaServiceLabel;
    const QStringList bootstrap = {"bootstrap", domain, rig.env.profile.ollamaServiceFile};
    rig.start();
    // The server is down and no service exists yet, so refresh registers one with bootstrap.
    rig.refresh(); // the first refresh after a restart: the server is down
    EXPECT_TRUE(rig.m->semanticSearchEnabled());
    EXPECT_TRUE(rig.m->chatModelReady());
    EXPECT_TRUE(rig.serverRuns());
    EXPECT_EQ(launchctl.calls().count(bootstrap), 1);
    QFile unit(rig.env.profile.ollamaServiceFile);
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    // The unit runs the quoted ollama path with serve, restarts always and is wanted by the
    // default target.
    EXPECT_TRUE(text.contains("\nExecStart=\"" + rig.ollamaPath + "\" serve\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nRestart=always\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nWantedBy=default.target\n")) << text.toStdString();

    // Restarted again: the registered service is started, not registered twice.
    rig.reboot();
    // The marker exists now, so print succeeds and refresh starts the service with kickstart
    // rather than registering it again.
    rig.refresh();
    EXPECT_TRUE(rig.m->semanticSearchEnabled());
    EXPECT_TRUE(rig.m->chatModelReady());
    EXPECT_TRUE(rig.serverRuns());
    EXPECT_TRUE(launchctl.calls().contains(QStringList({"kickstart", target})));
    EXPECT_EQ(launchctl.calls().count(bootstrap), 1);
}

TEST(LocalAiSetup, AnOllamaFromElsewhereIsStartedOnDemandAndAnUnreachableOneChangesNothing) {
    const struct {
        const char* what;
        bool localAiOn;   // a model was seen before the restart
        bool serverStarts;
        bool started;     // the refresh ran `ollama serve`
        bool modelsShown; // the card shows both models
    } cases[] = {
        {"Local AI on, server starts", true, true, true, true},
        {"Local AI on, server dies at once", true, false, true, true},
        {"never set up: someone else's server is left alone", false, true, false, false},
    };
    for (const auto& c : cases) {
        // Outside the install prefix; serve either keeps running or exits at once.
        ServerRig rig(false, c.serverStarts ? "echo $$ > \"$pids\"; exec sleep 60" : "exit 1");
        FakeTool launchctl(rig.env.profile.launchctl, "exit 0");
        rig.start();
        // A model seen before stands for Local AI being on.
        rig.m->setSemanticSearchEnabled(c.localAiOn);
        rig.m->setChatModelReady(c.localAiOn);
        rig.refresh();
        EXPECT_EQ(eventuallyCalled(rig.ollamaPath, {"serve"}), c.started) << c.what;
        // Flags set before are kept even when the server cannot answer; with Local AI never on
        // they stay off.
        EXPECT_EQ(rig.m->semanticSearchEnabled(), c.modelsShown) << c.what;
        EXPECT_EQ(rig.m->chatModelReady(), c.modelsShown) << c.what;
        // No launchctl call may name ollama, and no service file is written for an ollama the
        // application did not install.
        for (const QStringList& call : launchctl.calls()) // no service for someone else's Ollama
            EXPECT_FALSE(call.join(' ').contains("ollama")) << c.what;
        EXPECT_FALSE(QFileInfo::exists(rig.env.profile.ollamaServiceFile)) << c.what;
    }
}

TEST(LocalAiSetup, RefreshPublishesTheModelsUnlessASetupOwnsThem) {
    LocalAiRig rig;
    FakeTool ollama(rig.ollamaPath, ollamaBody(rig.modelState));
    rig.start();
    EXPECT_FALSE(rig.m->semanticSearchEnabled());

    QFile state(rig.modelState);
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("nomic-embed-text:latest  0a1b  274 MB  now\nllama3.2:1b  baf6  1.3 GB  now\n");
    state.close();
    rig.m->refresh();
    rig.env.dispatcher.drain();
    EXPECT_TRUE(rig.m->semanticSearchEnabled());
    // "llama3.2:1b" counts as the chat model.
    EXPECT_TRUE(rig.m->chatModelReady()); // any llama3.2 tag counts

    // Removed outside the application: the next refresh clears both, unless a setup runs.
    QFile::remove(rig.modelState);
    const struct {
        bool installingOllama, installingChat, search, chat;
    } cases[] = {{true, false, true, true}, {false, true, false, true}, {false, false, false, false}};
    for (const auto& c : cases) {
        rig.m->setSemanticSearchEnabled(true);
        rig.m->setChatModelReady(true);
        rig.m->setIsInstallingOllama(c.installingOllama);
        rig.m->setIsInstallingChatModel(c.installingChat);
        rig.m->refresh();
        rig.env.dispatcher.drain();
        EXPECT_EQ(rig.m->semanticSearchEnabled(), c.search);
        EXPECT_EQ(rig.m->chatModelReady(), c.chat);
    }
}
