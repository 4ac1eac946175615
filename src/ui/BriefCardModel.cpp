/*
 * Exposes the Memory Brief card to QML, deriving each property from the manager on read through
 * the card rules. Four manager signals feed changed, while only briefEntriesChanged also feeds
 * rowsChanged, so the row list is read again only when entries change. Rows are keyed by the
 * entry's UUID without braces, and menu and act find their entry again by that key.
 */
#include "BriefCardModel.h"

#include "MemoryCardRules.h"
#include "PinnedCardModel.h"
#include "state/MimoraManager.h"

namespace mimora {

namespace {

// Linear search using the same key format that rows emits; the pointer is into the manager's
// current list and is valid only until that list changes.
const BriefEntry* entryWithKey(const MimoraManager& m, const QString& key) {
    for (const BriefEntry& e : m.briefEntries()) {
        if (e.id.toString(QUuid::WithoutBraces) == key)
            return &e;
    }
    return nullptr;
}

} // namespace

BriefCardModel::BriefCardModel(MimoraManager& manager, QObject* parent) : QObject(parent), manager_(manager) {
    for (auto signal : {&MimoraManager::isGeneratingBriefChanged, &MimoraManager::briefEntriesChanged,
                        &MimoraManager::sessionCountChanged, &MimoraManager::isPausedChanged})
        connect(&manager_, signal, this, &BriefCardModel::changed);
    // Connected on its own so that count or pause changes do not make the view rebuild its rows.
    connect(&manager_, &MimoraManager::briefEntriesChanged, this, &BriefCardModel::rowsChanged);
}

bool BriefCardModel::present() const {
    return briefCardPresent(manager_.isGeneratingBrief(), !manager_.briefEntries().empty(), manager_.sessionCount());
}

bool BriefCardModel::dimmed() const {
    return manager_.isPaused();
}

bool BriefCardModel::generating() const {
    return manager_.isGeneratingBrief();
}

QString BriefCardModel::body() const {
    switch (briefBody(manager_.isGeneratingBrief(), !manager_.briefEntries().empty())) {
    case BriefBody::generating:
        return QStringLiteral("generating");
    case BriefBody::entries:
        return QStringLiteral("entries");
    case BriefBody::empty:
        break;
    }
    // Reached for BriefBody::empty and for any value the switch does not list.
    return QStringLiteral("empty");
}

QString BriefCardModel::emptyText() const {
    return briefEmptyText(manager_.sessionCount());
}

bool BriefCardModel::showsHint() const {
    return briefShowsHint(manager_.sessionCount(), !manager_.briefEntries().empty());
}

QVariantList BriefCardModel::rows() const {
    QVariantList out;
    for (const BriefEntry& e : manager_.briefEntries()) {
        out << QVariantMap{{QStringLiteral("key"), e.id.toString(QUuid::WithoutBraces)},
                           {QStringLiteral("app"), e.app},
                           {QStringLiteral("time"), e.time},
                           {QStringLiteral("topic"), e.topic},
                           {QStringLiteral("dot"), briefDotColor(e.app)}};
    }
    return out;
}

void BriefCardModel::refresh() {
    manager_.generateBrief();
}

QVariantList BriefCardModel::menu(const QString& key) const {
    const BriefEntry* e = entryWithKey(manager_, key);
    // A key with no current entry gives an empty menu.
    if (!e)
        return {};
    // The Obsidian entries depend on whether a vault is set and whether this session is hidden,
    // both read afresh each time the menu opens.
    const ObsidianNoteState obsidian{manager_.obsidianVaultPath().has_value(),
                                     manager_.isHiddenFromObsidian(briefSessionId(*e))};
    return menuForView(briefMenuActions(*e, obsidian));
}

void BriefCardModel::act(const QString& key, const QString& actionId) {
    const BriefEntry* e = entryWithKey(manager_, key);
    if (!e)
        return;
    const BriefEntry entry = *e; // the manager may replace the list meanwhile
    // An unknown action id falls through every branch and does nothing.
    if (actionId == QLatin1String(kCopyPromptAction))
        manager_.copyBriefRecallPrompt(entry);
    else if (actionId == QLatin1String(kOpenInObsidianAction))
        manager_.openSessionNoteInObsidian(briefSessionId(entry));
    else if (actionId == QLatin1String(kToggleHiddenAction))
        manager_.toggleHiddenFromObsidian(briefSessionId(entry));
}

} // namespace mimora
