/*
 * Holds the fixed list of apps that load the connector and joins display names into a phrase for a
 * sentence.
 */
#include "RecallApps.h"

namespace mimora {

const QList<QPair<QString, QString>>& recallAppBundleIds() {
    static const QList<QPair<QString, QString>> apps = {
        {QStringLiteral("Claude"), QStringLiteral("com.anthropic.claudefordesktop")},
        {QStringLiteral("Codex"), QStringLiteral("com.openai.codex")},
    };
    return apps;
}

QString joinedRecallAppNames(const QStringList& names) {
    switch (names.size()) {
    case 0:
        return QStringLiteral("Claude or Codex");
    case 1:
        return names.first();
    case 2:
        return names[0] + QStringLiteral(" and ") + names[1];
    default:
        // Three names A, B, C: mid gives A and B, joined as "A, B", then ", and C" is added to
        // give "A, B, and C".
        return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
               QStringLiteral(", and ") + names.last();
    }
}

} // namespace mimora
