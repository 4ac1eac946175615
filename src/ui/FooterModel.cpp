#include "FooterModel.h"

#include "HelpLinks.h"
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

void FooterModel::openFeedback() {
    workspace_.openUrl(manager_.feedbackURL().toString());
}

void FooterModel::quit() {
    if (quit_)
        quit_();
}

void FooterModel::openGuide() {
    const QString site = manager_.services().bundle.infoString(kProductSiteKey).value_or(QString());
    workspace_.openUrl(guideURL(site));
}

void FooterModel::openLogs() {
    workspace_.openUrl(QUrl::fromLocalFile(manager_.services().profile.captureLog).toString());
}

void FooterModel::restoreFromBackup() {
    manager_.startBackupRestore();
}

void FooterModel::uninstall() {
    if (uninstall_)
        uninstall_();
}

} // namespace mimora
