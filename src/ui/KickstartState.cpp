/*
 * Turns the recovery panel's restart state into the button's label and enablement and the line
 * under it. It also picks the panel's title and text by whether the app is listed as a browser
 * chat site in the profile texts. kickstartResult is the one place where a finished restart
 * becomes a state.
 */
#include "KickstartState.h"

namespace mimora {

KickstartState kickstartResult(bool ok, const QString& message) {
    if (ok)
        return KickstartState::succeeded();
    // An empty message becomes the generic one: ok false with "" gives failed("Could not restart
    // helper.").
    return KickstartState::failed(message.isEmpty() ? QStringLiteral("Could not restart helper.")
                                                    : message);
}

QString restartButtonLabel(const KickstartState& state) {
    switch (state.kind()) {
    case KickstartState::Kind::running:
        return QStringLiteral("Restarting…");
    case KickstartState::Kind::succeeded:
        return QStringLiteral("Helper Restarted");
    case KickstartState::Kind::idle:
    case KickstartState::Kind::failed:
        break;
    }
    // Idle and failed share this label, so after a failure the button offers the same restart
    // again.
    return QStringLiteral("Restart Helper");
}

bool restartButtonEnabled(const KickstartState& state) {
    return state.kind() == KickstartState::Kind::idle ||
           state.kind() == KickstartState::Kind::failed;
}

bool showsRestartedRow(const KickstartState& state) {
    return state.kind() == KickstartState::Kind::succeeded;
}

QString kickstartResultText(const KickstartState& state, const QString& appName) {
    switch (state.kind()) {
    case KickstartState::Kind::succeeded:
        return QStringLiteral("Open a visible chat in ") + appName +
               QStringLiteral(" and wait about 30 seconds.");
    case KickstartState::Kind::failed:
        return QStringLiteral("Could not restart helper. ") + state.message();
    case KickstartState::Kind::idle:
    case KickstartState::Kind::running:
        break;
    }
    return {};
}

QString recoveryPanelTitle(const QString& appName, const ProfileTexts& texts) {
    // For a listed site, arg fills the title's placeholder with the app name; any other app gets
    // "<name> needs refresh".
    if (texts.browserChatSites.contains(appName))
        return texts.unreadablePanelTitle.arg(appName);
    return appName + QStringLiteral(" needs refresh");
}

QString recoveryPanelText(const QString& appName, const ProfileTexts& texts,
                          const std::optional<QString>& helperReason) {
    // The reason is trimmed first, so a reason that is only whitespace falls back to the profile's
    // text.
    if (texts.browserChatSites.contains(appName) && helperReason && !helperReason->trimmed().isEmpty())
        return helperReason->trimmed();
    return texts.recoveryPanelText.arg(appName);
}

} // namespace mimora
