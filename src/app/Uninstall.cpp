#include "Uninstall.h"

#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/Dispatcher.h"
#include "platform/Profile.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace mimora {

Uninstall::Uninstall(const Profile& profile, Bundle& bundle, Dialogs& dialogs, Workspace& workspace,
                     Dispatcher& dispatcher, std::function<void()> quit)
    : profile_(profile), bundle_(bundle), dialogs_(dialogs), workspace_(workspace), dispatcher_(dispatcher),
      quit_(std::move(quit)) {}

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
    const auto script = locateUninstaller();
    if (!script) {
        showUninstallError(QStringLiteral("Could not find the uninstaller script"), profile_.texts.uninstallerMissing);
        return;
    }
    // The copy is about to be executed: it gets a name nobody can guess or prepare in the
    // shared temporary folder, is created exclusively and stays private to this user.
    QTemporaryFile copy(profile_.temporaryFolder + QStringLiteral("/mimora-uninstall-XXXXXX.command"));
    copy.setAutoRemove(false);
    QFile original(*script);
    QString error;
    if (!copy.open())
        error = copy.errorString();
    else if (!original.open(QIODevice::ReadOnly))
        error = original.errorString();
    else if (copy.write(original.readAll()) < 0 || !copy.flush())
        error = copy.errorString();
    if (!error.isEmpty()) {
        if (!copy.fileName().isEmpty())
            QFile::remove(copy.fileName());
        showUninstallError(QStringLiteral("Could not prepare the uninstaller"),
                           profile_.texts.uninstallCopyFailed.arg(error, *script));
        return;
    }
    copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = copy.fileName();
    copy.close();
    // Through bash, not executed directly: a temporary folder mounted noexec cannot run it.
    if (!workspace_.openInTerminal(profile_.bash, {path})) {
        showUninstallError(profile_.texts.terminalFailedTitle, profile_.texts.terminalFailedText.arg(path));
        return;
    }
    dispatcher_.mainAfter(0.4, quit_);
}

void Uninstall::showUninstallError(const QString& title, const QString& text) {
    dialogs_.alert({title, text, AlertStyle::critical});
}

} // namespace mimora
