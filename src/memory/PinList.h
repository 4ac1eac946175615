#pragma once

#include "backend/PinEntry.h"

#include <QString>
#include <optional>
#include <vector>

namespace mimora {

using PinList = std::vector<PinEntry>;

// The pin list command's output; none when it is not a list of complete pins (the empty
// text of a missing back-end included), so the list on screen stays.
std::optional<PinList> parsePinsOutput(const QString& output);

// The list without every pin of that id, the others in their order.
PinList withoutPin(PinList pins, const QString& pinId);

} // namespace mimora
