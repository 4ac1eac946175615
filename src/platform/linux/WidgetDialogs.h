#pragma once

#include "platform/Dialogs.h"

namespace mimora {

// The desktop's modal dialogs through Qt Widgets: message boxes, a message box with a
// drop-down list, and the file chooser.
class WidgetDialogs final : public Dialogs {
public:
    int alert(const AlertRequest& request) override;
    ChoiceAnswer choose(const ChoiceRequest& request) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;
};

} // namespace mimora
