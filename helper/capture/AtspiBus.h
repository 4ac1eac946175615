#pragma once

#include "capture/ChatWindowReader.h"

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiEventListener AtspiEventListener;

namespace mimora::helper::capture {

// Whether this desktop lets assistive technologies read other apps: the accessibility
// bus must be reachable (its launcher answers on the session bus) and switched on
// (org.a11y.Status IsEnabled).
struct BusAccess {
    enum class State { On, Off, Unreachable };
    State state = State::Unreachable;
    QString detail;
};
BusAccess probeAccessibilityBus();

// The accessibility bus, as the daemon uses it: a connection, one read of every window of
// the chat programs on it, and the change events those programs send. Every call is
// synchronous with a short timeout; no thread and no event loop of its own: the daemon
// watches `eventSocket()` and calls `takeChanges()` when it is readable.
class AtspiBus {
public:
    AtspiBus();
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    // The library behind this connection keeps the registry and every program it met in
    // process-wide tables that a disconnect leaves stale: once made, the connection is
    // kept for the life of the process, and a bus switched off and on again is the same
    // bus. `forget()` drops what was learnt about the programs on it, so that windows are
    // found anew.
    bool connect(QString* error);
    void forget();
    bool connected() const { return connected_; }
    // Whether the bus itself still answers; false once it went away for good.
    bool alive() const;

    struct Sweep {
        std::vector<WindowRead> windows;
        std::vector<QString> appsOnBus; // services of the chat desktop apps seen, by name
        bool chatProgramsSeen = false;  // a browser or chat app is on the bus
        QString error;                  // the bus itself failed
    };
    // Reads the windows of the browsers and chat apps on the bus; other programs are only
    // identified (by their executable), never read.
    Sweep sweep(int nodeBudget);

    // Asks for the events that tell of a page's content changing. False when the bus
    // refuses; reads then go on without them.
    bool listen();
    bool listening() const { return listener_ != nullptr; }
    // The connection's socket, readable when events (or anything else) arrive; -1 when
    // not connected.
    int eventSocket() const;
    // Delivers what the bus has sent so far (also what arrived during a sweep's calls);
    // whether something changed since the last call that a read should look at: any change
    // in a program whose windows showed a chat page at the last sweep, a page loaded, shown
    // or renamed in another browser (it may have gone to a chat site), or anything from a
    // program not identified yet.
    bool takeChanges();

private:
    std::optional<ChatProgram> programOf(const std::string& busName, unsigned pid);
    static void onEvent(AtspiEvent* event, void* self);
    void unlisten();
    void disconnect();

    bool connected_ = false;
    std::map<std::string, std::optional<ChatProgram>> programs_; // by bus name
    std::set<std::string> showingChat_; // bus names whose windows showed a chat page
    AtspiEventListener* listener_ = nullptr;
    bool changed_ = false;
};

} // namespace mimora::helper::capture
