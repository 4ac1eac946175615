#pragma once

#include "capture/ChipRules.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace mimora {

// The header's two rows of app chips: the apps Mimora can recall from, then the ones it
// only captures.
struct SourceGroup {
    QString label;
    QStringList apps;
};
const QList<SourceGroup>& sourceGroups();

// The colour of a chip's dot: the app's own colour while it is live (or being recovered),
// otherwise a theme role.
enum class ChipDot { brand, muted, amber, dim };
ChipDot chipDot(const ChipInputs& in, const QString& name, const QDateTime& now);
// "brand", "muted", "amber", "dim".
QString chipDotName(ChipDot dot);

// Tapping a chip opens its recovery panel only when the app needs a refresh (Codex that
// is not connected counts as that).
bool chipOpensRecovery(const ChipInputs& in, const QString& name, const QDateTime& now);

} // namespace mimora
