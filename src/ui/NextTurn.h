#pragma once

#include <QObject>
#include <functional>

namespace mimora {

class Dispatcher;

// Runs `action` on the next turn of the main event loop, unless `owner` is gone by then.
// Whatever may open a modal dialog starts this way when a QML handler asks for it: the
// dialog's own event loop must not run with the handler on the stack, where a scene that
// changes meanwhile (a screen switched, a row rebuilt, the popover let go) would delete the
// object whose handler is still running.
void onNextTurn(Dispatcher& dispatcher, QObject* owner, std::function<void()> action);

} // namespace mimora
