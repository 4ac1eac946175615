/*
 * Counts nested dialogs in depth_. The first dialog to enter hides an open popover, holds its
 * scene and notes that the popover should come back. The last dialog to leave queues settle, which
 * does nothing if another dialog started in the meantime.
 */
#include "PopoverDialogs.h"

#include "platform/Dispatcher.h"

namespace mimora {

bool PopoverDialogs::deferOpening() {
    if (depth_ == 0)
        return false;
    reopenWanted_ = true;
    return true;
}

void PopoverDialogs::enter() {
    if (depth_++ > 0)
        return;
    if (popover_.isOpen && popover_.isOpen()) {
        reopenWanted_ = true;
        if (popover_.hold) {
            popover_.hold(true);
            held_ = true;
        }
        if (popover_.hide)
            popover_.hide();
    }
}

void PopoverDialogs::leave() {
    if (--depth_ > 0)
        return;
    // Not at once: the caller may open the next dialog of its flow before it returns.
    dispatcher_.main([this] { settle(); });
}

void PopoverDialogs::settle() {
    if (depth_ > 0)
        return;
    if (reopenWanted_) {
        reopenWanted_ = false;
        // The popover reopens before its hold is lifted, so a popover shown again keeps its scene
        // instead of releasing it first.
        if (popover_.reopen)
            popover_.reopen();
    }
    if (held_) {
        held_ = false;
        if (popover_.hold)
            popover_.hold(false);
    }
}

} // namespace mimora
