#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace mimora {

// The apps that load the mimo: connector, as (display name, bundle identifier), in the
// order their names are shown.
const QList<QPair<QString, QString>>& recallAppBundleIds();

// The names for a sentence: "Claude or Codex" for none, "A", "A and B", "A, B, and C".
QString joinedRecallAppNames(const QStringList& names);

} // namespace mimora
