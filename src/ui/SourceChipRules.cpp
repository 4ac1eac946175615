/*
 * Turns an app's display state into a dot colour and a yes-or-no on opening recovery, and lists
 * the two fixed chip groups.
 */
#include "SourceChipRules.h"

namespace mimora {

const QList<SourceGroup>& sourceGroups() {
    // Built once, on the first call, as a function-local static and returned by reference, so the
    // group order stays the same for the program's whole run.
    static const QList<SourceGroup> groups = {
        {QStringLiteral("CAPTURE + RECALL"), {QStringLiteral("Claude"), QStringLiteral("Codex")}},
        {QStringLiteral("CAPTURE ONLY"),
         {QStringLiteral("ChatGPT"), QStringLiteral("Gemini"), QStringLiteral("Perplexity")}},
    };
    return groups;
}

ChipDot chipDot(const ChipInputs& in, const QString& name, const QDateTime& now) {
    // An app in the recovering list shows the live colour first, whatever display state it would
    // otherwise get.
    if (in.captureRecoveringApps.contains(name))
        return ChipDot::brand;
    switch (displayChipState(in, name, now)) {
    case ChipState::open:
        return ChipDot::muted;
    case ChipState::stalled:
        return ChipDot::amber;
    case ChipState::idle:
        return ChipDot::dim;
    case ChipState::connecting:
    case ChipState::capturing:
    case ChipState::recovering:
        return ChipDot::brand;
    }
    // Reached only when the state holds a value outside the enum.
    return ChipDot::dim;
}

QString chipDotName(ChipDot dot) {
    switch (dot) {
    case ChipDot::brand:
        return QStringLiteral("brand");
    case ChipDot::muted:
        return QStringLiteral("muted");
    case ChipDot::amber:
        return QStringLiteral("amber");
    case ChipDot::dim:
        return QStringLiteral("dim");
    }
    return {};
}

bool chipOpensRecovery(const ChipInputs& in, const QString& name, const QDateTime& now) {
    return displayChipState(in, name, now) == ChipState::stalled;
}

} // namespace mimora
