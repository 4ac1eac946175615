#pragma once

#include "Clipboard.h"

namespace mimora {

// The system clipboard of the running GUI application. Needs a QGuiApplication; the text
// stays available to other applications while this process runs.
class QtClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
};

} // namespace mimora
