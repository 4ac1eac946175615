#pragma once

#include "platform/Dialogs.h"

#include <functional>
#include <type_traits>

namespace mimora {

// The system's dialogs as the popover uses them. A modal dialog takes the focus, and the
// popover closes when it loses the focus; a dialog started from the open popover brings
// it back when answered, so what the answer changed is seen at once.
class PopoverDialogs final : public Dialogs {
public:
    explicit PopoverDialogs(Dialogs& inner) : inner_(inner) {}

    void setPopover(std::function<bool()> isOpen, std::function<void()> reopen) {
        isOpen_ = std::move(isOpen);
        reopen_ = std::move(reopen);
    }

    int alert(const AlertRequest& request) override {
        return around([&] { return inner_.alert(request); });
    }
    ChoiceAnswer choose(const ChoiceRequest& request) override {
        return around([&] { return inner_.choose(request); });
    }
    std::optional<QString> chooseFile(const FileRequest& request) override {
        return around([&] { return inner_.chooseFile(request); });
    }

private:
    template <typename Run>
    std::invoke_result_t<Run> around(Run run) {
        const bool wasOpen = isOpen_ && isOpen_();
        auto answer = run();
        if (wasOpen && reopen_)
            reopen_();
        return answer;
    }

    Dialogs& inner_;
    std::function<bool()> isOpen_;
    std::function<void()> reopen_;
};

} // namespace mimora
