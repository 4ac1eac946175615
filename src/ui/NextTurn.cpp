#include "NextTurn.h"

#include "platform/Dispatcher.h"

#include <QPointer>

namespace mimora {

// The QPointer goes null when `owner` is destroyed, so an action queued for a deleted owner is
// dropped rather than run against it.
void onNextTurn(Dispatcher& dispatcher, QObject* owner, std::function<void()> action) {
    dispatcher.main([guard = QPointer<QObject>(owner), action = std::move(action)] {
        if (guard)
            action();
    });
}

} // namespace mimora
