/*
 * Serves the Pinned card to QML. Rows come from the manager's pins, each keyed by its pin_id.
 * menu(key) and act(key, actionId) look the pin up again by that key, so a key whose pin is gone
 * gives an empty menu and does nothing. The list layout comes from pinListLayout with the limits
 * given at construction.
 */
#include "PinnedCardModel.h"

#include "state/MimoraManager.h"

namespace mimora {

namespace {

// A linear search that returns a copy of the first pin with this id, or nullopt.
std::optional<PinEntry> pinWithId(const MimoraManager& m, const QString& pinId) {
    for (const PinEntry& p : m.pins()) {
        if (p.pin_id == pinId)
            return p;
    }
    return std::nullopt;
}

} // namespace

// Turns each MenuAction into a map with the keys the view reads, keeping the actions' order.
QVariantList menuForView(const std::vector<MenuAction>& actions) {
    QVariantList out;
    for (const MenuAction& a : actions) {
        out << QVariantMap{{QStringLiteral("id"), a.id},
                           {QStringLiteral("label"), a.label},
                           {QStringLiteral("icon"), a.icon},
                           {QStringLiteral("destructive"), a.destructive},
                           {QStringLiteral("dividerBefore"), a.dividerBefore}};
    }
    return out;
}

PinnedCardModel::PinnedCardModel(MimoraManager& manager, PinListLimits limits, QObject* parent)
    : QObject(parent), manager_(manager), limits_(limits) {
    // Only pinsChanged notifies. menu() is called on demand, so it reads the vault path and hidden
    // state fresh each time.
    connect(&manager_, &MimoraManager::pinsChanged, this, &PinnedCardModel::changed);
}

bool PinnedCardModel::present() const {
    return pinnedCardPresent(manager_.pins().size());
}

QString PinnedCardModel::title() const {
    return pinnedCardTitle(manager_.pins().size());
}

bool PinnedCardModel::scrolls() const {
    return pinListLayout(manager_.pins().size(), limits_).scrolls;
}

double PinnedCardModel::listMaxHeight() const {
    return pinListLayout(manager_.pins().size(), limits_).maxHeight;
}

QVariantList PinnedCardModel::rows() const {
    QVariantList out;
    for (const PinEntry& p : manager_.pins()) {
        // `key` is the pin_id, the value the view passes back to menu() and act().
        out << QVariantMap{{QStringLiteral("key"), p.pin_id},
                           {QStringLiteral("title"), p.title},
                           {QStringLiteral("scope"), pinScopeBadge(p)},
                           {QStringLiteral("dot"), pinDotColor(p.source)}};
    }
    return out;
}

QString PinnedCardModel::hint() const {
    return QStringLiteral("Say \"mimo: pin this\" to save the latest useful section. You can ask for the full "
                          "conversation later.");
}

QVariantList PinnedCardModel::menu(const QString& key) const {
    const auto pin = pinWithId(manager_, key);
    if (!pin)
        return {};
    // A vault counts as set whenever a path is stored, even an empty one, the same rule
    // obsidianCardState uses.
    const ObsidianNoteState obsidian{manager_.obsidianVaultPath().has_value(),
                                     manager_.isHiddenFromObsidian(pin->session_id)};
    return menuForView(pinMenuActions(*pin, obsidian));
}

void PinnedCardModel::act(const QString& key, const QString& actionId) {
    const auto pin = pinWithId(manager_, key);
    if (!pin)
        return;
    // Ids are compared against the MemoryCardRules constants, and an unknown id does nothing.
    if (actionId == QLatin1String(kCopyPromptAction))
        manager_.copyPinRecallPrompt(*pin);
    else if (actionId == QLatin1String(kUnpinAction))
        manager_.unpin(pin->pin_id);
    else if (actionId == QLatin1String(kOpenInObsidianAction))
        manager_.openPinNoteInObsidian(*pin);
    else if (actionId == QLatin1String(kToggleHiddenAction))
        manager_.toggleHiddenFromObsidian(pin->session_id);
}

} // namespace mimora
