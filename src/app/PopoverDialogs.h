#pragma once

#include "platform/Dialogs.h"

#include <functional>
#include <type_traits>

namespace mimora {

class Dispatcher;

// The system's dialogs as the popover uses them. The popover stays on top of every other
// window, so a dialog would open under it: while any dialog is up the popover is hidden,
// its scene held (the scene that asked may still be waiting for the answer), and any
// opening asked for meanwhile waits. When the last dialog of a flow is answered, the
// popover comes back on the next turn of the event loop if it was open or was asked for,
// so a dialog that follows another at once never finds the popover over it.
class PopoverDialogs final : public Dialogs {
public:
    struct Popover {
        std::function<bool()> isOpen;
        std::function<void()> hide;
        std::function<void()> reopen;
        std::function<void(bool)> hold;
    };

    PopoverDialogs(Dialogs& inner, Dispatcher& dispatcher) : inner_(inner), dispatcher_(dispatcher) {}

    void setPopover(Popover popover) { popover_ = std::move(popover); }

    // True while a dialog is up: the opening then waits for the dialog and happens after it.
    bool deferOpening();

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
        enter();
        auto answer = run();
        leave();
        return answer;
    }
    void enter();
    void leave();
    void settle();

    Dialogs& inner_;
    Dispatcher& dispatcher_;
    Popover popover_;
    int depth_ = 0;
    bool held_ = false;
    bool reopenWanted_ = false;
};

} // namespace mimora
