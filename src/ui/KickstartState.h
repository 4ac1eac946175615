#pragma once

#include "platform/ProfileTexts.h"

#include <QString>
#include <optional>

namespace mimora {

// Where a restart from the recovery panel stands. It starts idle each time the panel
// opens, so a reopened panel offers the restart again.
class KickstartState {
public:
    enum class Kind { idle, running, succeeded, failed };

    KickstartState() = default;
    static KickstartState idle() { return {Kind::idle, {}}; }
    static KickstartState running() { return {Kind::running, {}}; }
    static KickstartState succeeded() { return {Kind::succeeded, {}}; }
    static KickstartState failed(QString message) { return {Kind::failed, std::move(message)}; }

    Kind kind() const { return kind_; }
    // The failure's message; empty otherwise.
    const QString& message() const { return message_; }

    bool operator==(const KickstartState&) const = default;

private:
    KickstartState(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_ = Kind::idle;
    QString message_;
};

// The state a finished restart leaves: a failure without words of its own gets a
// generic message.
KickstartState kickstartResult(bool ok, const QString& message);

QString restartButtonLabel(const KickstartState& state);
// A restart runs once per opening of the panel: the button stays off while it runs and
// after it worked.
bool restartButtonEnabled(const KickstartState& state);
// The "Helper restarted" confirmation row.
bool showsRestartedRow(const KickstartState& state);
// The line under the button once a restart has ended; empty before.
QString kickstartResultText(const KickstartState& state, const QString& appName);

QString recoveryPanelTitle(const QString& appName, const ProfileTexts& texts);
// For a chat site read in a browser, the helper's own reason when it gave one: only it
// knows whether accessibility is off or the browser shows it an empty page.
QString recoveryPanelText(const QString& appName, const ProfileTexts& texts,
                          const std::optional<QString>& helperReason = std::nullopt);

} // namespace mimora
