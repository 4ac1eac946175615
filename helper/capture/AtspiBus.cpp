#include "capture/AtspiBus.h"

#include <QFile>
#include <QFileInfo>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <set>
#include <string_view>

namespace mimora::helper::capture {

namespace {

// A call that gets no answer in this time counts as a failed read; the daemon's loop
// must not wait on a hung app.
constexpr int kCallTimeoutMs = 500;

// What a page does when a turn appears or a reply streams in: nodes added, text changed,
// a label renamed, something shown; and a page loaded.
constexpr const char* kChangeEvents[] = {
    "object:children-changed", "object:text-changed", "object:property-change:accessible-name",
    "object:state-changed:showing", "document:load-complete"};

QString executableOfProcess(unsigned pid) {
    QString path = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return QFileInfo(path).fileName();
}

} // namespace

BusAccess probeAccessibilityBus() {
    BusAccess access;
    DBusError error;
    dbus_error_init(&error);
    // The session bus is looked up anew each time (the library would keep the first
    // answer), and never started on demand.
    QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QFile::exists(QFile::decodeName(runtime + "/bus")))
            address = "unix:path=" + runtime + "/bus";
    }
    if (address.isEmpty()) {
        access.detail = QStringLiteral("no session bus");
        return access;
    }
    // A private connection, closed again: it must not share state with the library's.
    DBusConnection* session = dbus_connection_open_private(address.constData(), &error);
    if (session && !dbus_bus_register(session, &error)) {
        dbus_connection_close(session);
        dbus_connection_unref(session);
        session = nullptr;
    }
    if (!session) {
        access.detail = QStringLiteral("no session bus: ") + QString::fromUtf8(error.message);
        dbus_error_free(&error);
        return access;
    }
    dbus_connection_set_exit_on_disconnect(session, FALSE);
    DBusMessage* call =
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                     "org.freedesktop.DBus.Properties", "Get");
    const char* interface = "org.a11y.Status";
    const char* property = "IsEnabled";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(session, call, 2000, &error);
    dbus_message_unref(call);
    if (!reply) {
        access.detail = QString::fromUtf8(error.message);
        dbus_error_free(&error);
    } else {
        DBusMessageIter it;
        DBusMessageIter variant;
        dbus_bool_t enabled = FALSE;
        if (dbus_message_iter_init(reply, &it) &&
            dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &variant);
            if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN)
                dbus_message_iter_get_basic(&variant, &enabled);
        }
        access.state = enabled ? BusAccess::State::On : BusAccess::State::Off;
        dbus_message_unref(reply);
    }
    dbus_connection_close(session);
    dbus_connection_unref(session);
    return access;
}

AtspiBus::AtspiBus() = default;

AtspiBus::~AtspiBus() { disconnect(); }

bool AtspiBus::connect(QString* error) {
    if (connected_)
        return true;
    // 0: connected now; 1: was connected already. Anything else: no accessibility bus.
    const int result = atspi_init();
    if (result != 0 && result != 1) {
        atspi_exit();
        if (error)
            *error = QStringLiteral("the accessibility bus refused the connection");
        return false;
    }
    atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
    connected_ = true;
    return true;
}

void AtspiBus::forget() {
    programs_.clear();
    showingChat_.clear();
    changed_ = false;
}

bool AtspiBus::alive() const {
    if (!connected_)
        return false;
    DBusConnection* bus = atspi_get_a11y_bus();
    return bus && dbus_connection_get_is_connected(bus);
}

void AtspiBus::disconnect() {
    if (!connected_)
        return;
    unlisten();
    forget();
    atspi_exit();
    connected_ = false;
}

bool AtspiBus::listen() {
    if (!connected_ || listener_)
        return listener_ != nullptr;
    listener_ = atspi_event_listener_new(&AtspiBus::onEvent, this, nullptr);
    for (const char* type : kChangeEvents) {
        GError* error = nullptr;
        if (!atspi_event_listener_register(listener_, type, &error)) {
            if (error)
                g_error_free(error);
            unlisten();
            return false;
        }
    }
    return true;
}

void AtspiBus::unlisten() {
    if (!listener_)
        return;
    for (const char* type : kChangeEvents)
        atspi_event_listener_deregister(listener_, type, nullptr);
    g_object_unref(listener_);
    listener_ = nullptr;
    changed_ = false;
}

int AtspiBus::eventSocket() const {
    if (!connected_)
        return -1;
    DBusConnection* bus = atspi_get_a11y_bus();
    int fd = -1;
    if (!bus || !dbus_connection_get_unix_fd(bus, &fd))
        return -1;
    return fd;
}

void AtspiBus::onEvent(AtspiEvent* event, void* self) {
    auto* bus = static_cast<AtspiBus*>(self);
    const AtspiAccessible* source = event->source;
    const std::string busName = source && source->parent.app && source->parent.app->bus_name
                                    ? source->parent.app->bus_name
                                    : "";
    // Other programs' events (an editor's every keystroke) are dropped here, without a
    // call on the bus, and so is a browser's busy page that is no chat site; a program not
    // identified yet gets a sweep, which identifies it.
    const auto known = bus->programs_.find(busName);
    const std::string_view type = event->type ? event->type : "";
    const bool navigation = type.rfind("document:", 0) == 0 ||
                            type.rfind("object:state-changed:showing", 0) == 0 ||
                            type.rfind("object:property-change:accessible-name", 0) == 0;
    if (known == bus->programs_.end() ||
        (known->second && (navigation || bus->showingChat_.count(busName))))
        bus->changed_ = true;
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

bool AtspiBus::takeChanges() {
    if (!connected_)
        return false;
    // The library hands messages to its listeners from the default main context; a
    // bounded number of rounds, so that a program that never stops talking cannot hold
    // the daemon's loop.
    for (int round = 0; round < 256 && g_main_context_iteration(nullptr, FALSE); ++round) {
    }
    const bool changed = changed_;
    changed_ = false;
    return changed;
}

std::optional<ChatProgram> AtspiBus::programOf(const std::string& busName, unsigned pid) {
    const auto known = programs_.find(busName);
    if (known != programs_.end())
        return known->second;
    const std::optional<ChatProgram> program = chatProgramOf(executableOfProcess(pid));
    programs_.emplace(busName, program);
    return program;
}

AtspiBus::Sweep AtspiBus::sweep(int nodeBudget) {
    Sweep sweep;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) {
        sweep.error = QStringLiteral("the accessibility bus has no desktop");
        return sweep;
    }
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    if (error) {
        sweep.error = QString::fromUtf8(error->message);
        g_error_free(error);
        g_object_unref(desktop);
        return sweep;
    }
    std::set<std::string> present;
    for (int i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        if (!app)
            continue;
        const std::string busName =
            app->parent.app && app->parent.app->bus_name ? app->parent.app->bus_name : "";
        present.insert(busName);
        std::optional<ChatProgram> program;
        if (programs_.count(busName)) {
            program = programs_[busName];
        } else {
            const unsigned pid = atspi_accessible_get_process_id(app, &error);
            if (error)
                g_clear_error(&error);
            else
                program = programOf(busName, pid);
        }
        bool showsChat = false;
        if (program) {
            sweep.chatProgramsSeen = true;
            if (program->service)
                sweep.appsOnBus.push_back(program->service->appName);
            const int windows = atspi_accessible_get_child_count(app, &error);
            if (error)
                g_clear_error(&error);
            for (int w = 0; w < windows; ++w) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, &error);
                if (error) {
                    g_clear_error(&error);
                    continue;
                }
                if (!window)
                    continue;
                WindowRead read = readChatWindow(window, *program, nodeBudget);
                if (read.outcome == WindowRead::Outcome::Failed && program->service)
                    read.service = *program->service;
                if (read.outcome != WindowRead::Outcome::Skipped) {
                    showsChat = true;
                    sweep.windows.push_back(std::move(read));
                }
                g_object_unref(window);
            }
        }
        if (showsChat)
            showingChat_.insert(busName);
        else
            showingChat_.erase(busName);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    // Programs that left the bus are forgotten, so a reused bus name is identified anew.
    for (auto it = programs_.begin(); it != programs_.end();)
        it = present.count(it->first) ? std::next(it) : programs_.erase(it);
    for (auto it = showingChat_.begin(); it != showingChat_.end();)
        it = present.count(*it) ? std::next(it) : showingChat_.erase(it);
    return sweep;
}

} // namespace mimora::helper::capture
