/*
 * Backs the footer and its Help menu for QML. Each action either changes manager state, opens an
 * address through the workspace, or runs a callback the owner handed in. Every open goes through
 * one private helper, which turns a failed open into a toast. Restore and uninstall wait for the
 * dispatcher's next turn, while quit and search run at once. Search does nothing until
 * setOpenSearch has supplied a callback.
 */
#include "FooterModel.h"

#include "HelpLinks.h"
#include "NextTurn.h"
#include "platform/Bundle.h"
#include "platform/Profile.h"
#include "platform/Workspace.h"
#include "state/MimoraManager.h"

#include <QUrl>

namespace mimora {

FooterModel::FooterModel(MimoraManager& manager, Workspace& workspace, std::function<void()> quit,
                         std::function<void()> uninstall, QObject* parent)
    : QObject(parent), manager_(manager), workspace_(workspace), quit_(std::move(quit)),
      uninstall_(std::move(uninstall)) {}

QString FooterModel::versionText() const {
    return footerVersionText(manager_.versionLabel());
}

void FooterModel::showImport() {
    manager_.setShowingImportScreen(true);
}

void FooterModel::open(const QString& url, const QString& shown) {
    // Without an opener on the desktop the click would do nothing at all; the toast says
    // where to go instead.
    if (!workspace_.openUrl(url))
        manager_.showToast(openFailedToast(shown));
}

void FooterModel::openFeedback() {
    const QString url = manager_.feedbackURL().toString();
    open(url, url);
}

void FooterModel::quit() {
    if (quit_)
        quit_();
}

void FooterModel::openGuide() {
    // A missing site key gives an empty site, so the guide address becomes just "/guide".
    const QString site = manager_.services().bundle.infoString(kProductSiteKey).value_or(QString());
    const QString url = guideURL(site);
    open(url, url);
}

void FooterModel::openLogs() {
    // The path is opened as a file URL, but a failed open's toast shows the plain path.
    const QString log = manager_.services().profile.captureLog;
    open(QUrl::fromLocalFile(log).toString(), log);
}

void FooterModel::restoreFromBackup() {
    // Runs through onNextTurn on the shared dispatcher, tied to this object, instead of inside the
    // call from QML.
    onNextTurn(manager_.services().dispatcher, this, [this] { manager_.startBackupRestore(); });
}

void FooterModel::uninstall() {
    onNextTurn(manager_.services().dispatcher, this, [this] {
        if (uninstall_)
            uninstall_();
    });
}

void FooterModel::openSearch() {
    if (openSearch_)
        openSearch_();
}

} // namespace mimora
