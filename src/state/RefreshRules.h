#pragma once

#include <QString>

namespace mimora {

// A count printed by the back-end: a decimal integer, optionally signed, with white
// space around it; anything else is 0.
int parseBackendCount(const QString& output);

// The last-indexed label: the trimmed text, or "—" when nothing is left.
QString lastIndexedLabel(const QString& output);

} // namespace mimora
