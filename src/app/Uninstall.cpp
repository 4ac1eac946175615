#include "Uninstall.h"

#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/Dispatcher.h"
#include "platform/Profile.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

namespace mimora {

struct Uninstall::HandOver {
    QString folder;  // private to this user, removed by the script when it is done
    QString script;  // the copy inside it
    QString started; // made by the script as its first act: the sign that it runs
    QString original;
    int attempt = 0;
    QStringList tried;
    std::function<bool()> running;
    double waited = 0;
    double sinceEnd = 0;
};

namespace {

// The failure's text: the way by hand, then which terminals were tried.
QString terminalFailure(const ProfileTexts& texts, const QString& script, const QStringList& tried) {
    return texts.terminalFailedText.arg(script) + QStringLiteral("\n\n") +
           texts.terminalsTried.arg(tried.isEmpty() ? QStringLiteral("none was found") : tried.join(QStringLiteral(", ")));
}

} // namespace

Uninstall::Uninstall(const Profile& profile, Bundle& bundle, Dialogs& dialogs, Workspace& workspace,
                     Dispatcher& dispatcher, std::function<void()> quit)
    : profile_(profile), bundle_(bundle), dialogs_(dialogs), workspace_(workspace), dispatcher_(dispatcher),
      quit_(std::move(quit)) {}

Uninstall::~Uninstall() = default;

void Uninstall::confirmUninstall() {
    const int answer = dialogs_.alert(
        {QStringLiteral("Uninstall Mimora?"), profile_.texts.uninstallText,
         AlertStyle::informational,
         {QStringLiteral("Uninstall…"), QStringLiteral("Cancel")}});
    if (answer == 0)
        runUninstaller();
}

std::optional<QString> Uninstall::locateUninstaller() const {
    const QString resources = bundle_.resourceFolder();
    if (resources.isEmpty())
        return std::nullopt;
    for (const QString& name : {QStringLiteral("uninstall.command"), QStringLiteral("uninstall.sh")}) {
        const QString path = resources + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

void Uninstall::runUninstaller() {
    if (handOver_)
        return; // a hand-over is under way; its outcome comes
    const auto script = locateUninstaller();
    if (!script) {
        showUninstallError(QStringLiteral("Could not find the uninstaller script"), profile_.texts.uninstallerMissing);
        return;
    }
    // The copy is about to be executed: it lives in a folder nobody can guess or prepare
    // in the shared temporary folder, made exclusively and private to this user.
    QTemporaryDir folder(profile_.temporaryFolder + QStringLiteral("/mimora-uninstall-XXXXXX"));
    folder.setAutoRemove(false);
    const QString copyPath = folder.isValid() ? folder.filePath(QStringLiteral("uninstall.command")) : QString();
    QFile original(*script);
    QFile copy(copyPath);
    QString error;
    if (!folder.isValid())
        error = folder.errorString();
    else if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        error = copy.errorString();
    else if (!original.open(QIODevice::ReadOnly))
        error = original.errorString();
    else if (copy.write(original.readAll()) < 0 || !copy.flush())
        error = copy.errorString();
    copy.close();
    if (!error.isEmpty()) {
        if (folder.isValid())
            QDir(folder.path()).removeRecursively();
        showUninstallError(QStringLiteral("Could not prepare the uninstaller"),
                           profile_.texts.uninstallCopyFailed.arg(error, *script));
        return;
    }
    copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    handOver_ = std::make_unique<HandOver>();
    handOver_->folder = folder.path();
    handOver_->script = copyPath;
    handOver_->started = folder.filePath(QStringLiteral("started"));
    handOver_->original = *script;
    tryNextTerminal();
}

void Uninstall::tryNextTerminal() {
    HandOver& h = *handOver_;
    for (;;) {
        // Through bash, not executed directly: a temporary folder mounted noexec cannot run it.
        std::optional<TerminalStart> start = workspace_.openInTerminal(
            h.attempt++, profile_.bash, {h.script, QStringLiteral("--started"), h.started});
        if (!start) {
            noTerminal();
            return;
        }
        if (!h.tried.contains(start->terminal))
            h.tried << start->terminal;
        if (start->started) {
            h.running = std::move(start->running);
            h.waited = 0;
            h.sinceEnd = 0;
            dispatcher_.mainAfter(kPollSeconds, [this] { poll(); });
            return;
        }
    }
}

void Uninstall::poll() {
    if (!handOver_)
        return;
    HandOver& h = *handOver_;
    // The script runs, and removes its folder itself when it is done: a script that
    // finished between two looks (nothing to ask, a busy machine) left no mark but that.
    if (QFileInfo::exists(h.started) || !QFileInfo::exists(h.folder)) {
        handOver_.reset();
        dispatcher_.mainAfter(0.4, quit_);
        return;
    }
    h.waited += kPollSeconds;
    if (!h.running || !h.running())
        h.sinceEnd += kPollSeconds;
    // A terminal given up on that starts the script after all finds the next one's
    // claim taken (or its folder gone) and leaves: the script never runs twice.
    if (h.waited >= kStartSeconds - 1e-9 || h.sinceEnd >= kAfterEndSeconds - 1e-9) {
        tryNextTerminal();
        return;
    }
    dispatcher_.mainAfter(kPollSeconds, [this] { poll(); });
}

void Uninstall::noTerminal() {
    const HandOver h = *handOver_;
    handOver_.reset();
    QDir(h.folder).removeRecursively();
    const int answer = dialogs_.alert({profile_.texts.terminalFailedTitle,
                                       terminalFailure(profile_.texts, h.original, h.tried),
                                       AlertStyle::critical,
                                       {profile_.texts.uninstallWithoutTerminal, QStringLiteral("Cancel")}});
    if (answer == 0)
        runWithoutTerminal(h.original);
}

void Uninstall::runWithoutTerminal(const QString& script) {
    const QString bash = profile_.bash;
    dispatcher_.global(Qos::userInitiated, [this, bash, script] {
        // No terminal: nothing answers the script's question, so the data is kept.
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(bash, {script});
        const bool finished = process.waitForStarted(10000) && process.waitForFinished(120000);
        if (!finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        const QString output = QString::fromUtf8(process.readAll()).trimmed();
        dispatcher_.main([this, ok, output, script] {
            if (ok) {
                dialogs_.alert({profile_.texts.uninstalledTitle, output, AlertStyle::informational});
                quit_();
            } else {
                showUninstallError(profile_.texts.uninstallFailedTitle,
                                   profile_.texts.uninstallFailedText.arg(output, script));
            }
        });
    });
}

void Uninstall::showUninstallError(const QString& title, const QString& text) {
    dialogs_.alert({title, text, AlertStyle::critical});
}

} // namespace mimora
