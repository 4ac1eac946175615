#pragma once

#include <QString>

namespace mimora {

// The desktop's general clipboard, which the user pastes from.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Replaces whatever the clipboard held with this plain text.
    virtual void setText(const QString& text) = 0;
};

} // namespace mimora
