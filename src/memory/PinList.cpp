/*
 * Decodes the back-end's pin list and drops pins by id, keeping the others in order.
 */
#include "PinList.h"

#include <algorithm>

namespace mimora {

std::optional<PinList> parsePinsOutput(const QString& output) {
    return decodePinList(output.trimmed().toUtf8());
}

PinList withoutPin(PinList pins, const QString& pinId) {
    std::erase_if(pins, [&](const PinEntry& p) { return p.pin_id == pinId; });
    return pins;
}

} // namespace mimora
