/*
 * Turns back-end output into display values, trimming first and falling back to 0 or a dash.
 */
#include "RefreshRules.h"

#include <QRegularExpression>

namespace mimora {

int parseBackendCount(const QString& output) {
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = output.trimmed();
    if (!integer.match(trimmed).hasMatch())
        return 0;
    // The pattern also admits digit strings too long for an int; toInt then reports failure, which
    // gives 0.
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    return ok ? value : 0;
}

QString lastIndexedLabel(const QString& output) {
    const QString trimmed = output.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("—") : trimmed;
}

} // namespace mimora
