/*
 * Finds controls of one application on screen by reading its accessibility tree over AT-SPI,
 * either as a screen rectangle for a name or as the list of all shown names. A private walk helper
 * starts AT-SPI once, then goes depth-first through the desktop's child applications, entering
 * only those whose name matches. It hands each shown node to a visitor until the visitor returns
 * true. Both public methods are visitors on this walk.
 */
#include "ScreenButtons.h"

#include <atspi/atspi.h>

#include <functional>

namespace mimora::test {

namespace {

// Takes ownership of a glib-allocated string, turning null into an empty QString, and frees it.
QString takeString(gchar* text) {
    const QString s = QString::fromUtf8(text ? text : "");
    g_free(text);
    return s;
}

// A node counts as shown only when it is both showing and visible; a missing state set counts as
// not shown.
bool shown(AtspiAccessible* node) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (!states)
        return false;
    const bool showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING) &&
                         atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
    g_object_unref(states);
    return showing;
}

// Walks the shown part of the application's tree; `visit` returns true to stop.
void walk(const QString& application, const std::function<bool(AtspiAccessible*, const QString&)>& visit) {
    // atspi_init returns 0 on first start and 1 if already started, so both count as ready; the
    // static keeps the result across calls.
    static const bool ready = atspi_init() <= 1;
    if (!ready)
        return;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    g_clear_error(&error);
    bool done = false;
    // Caps a walk at 20000 visited nodes and depth 60, so a huge or cyclic tree still ends.
    int budget = 20000;
    std::function<void(AtspiAccessible*, int)> descend = [&](AtspiAccessible* node, int depth) {
        if (done || depth > 60 || --budget < 0)
            return;
        const QString name = takeString(atspi_accessible_get_name(node, &error));
        g_clear_error(&error);
        // The application node itself (depth 0) is visited even when not shown, so its children
        // can be reached.
        if (depth > 0 && !shown(node))
            return;
        if (visit(node, name)) {
            done = true;
            return;
        }
        const int children = atspi_accessible_get_child_count(node, &error);
        g_clear_error(&error);
        for (int i = 0; i < children && !done; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
            g_clear_error(&error);
            if (!child)
                continue;
            descend(child, depth + 1);
            g_object_unref(child);
        }
    };
    for (int i = 0; i < apps && !done; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        g_clear_error(&error);
        if (!app)
            continue;
        // Cleared so each call reads names and states afresh rather than from cache.
        atspi_accessible_clear_cache(app);
        const QString name = takeString(atspi_accessible_get_name(app, &error));
        g_clear_error(&error);
        // The comparison ignores case, so "App" matches "app".
        if (name.compare(application, Qt::CaseInsensitive) == 0)
            descend(app, 0);
        g_object_unref(app);
    }
    g_object_unref(desktop);
}

} // namespace

std::optional<QRect> ScreenButtons::find(const QString& name) const {
    std::optional<QRect> found;
    walk(application_, [&](AtspiAccessible* node, const QString& nodeName) {
        if (nodeName != name)
            return false;
        AtspiComponent* component = atspi_accessible_get_component_iface(node);
        if (!component)
            return false;
        GError* error = nullptr;
        AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        g_clear_error(&error);
        g_object_unref(component);
        // A zero-sized match is skipped and the walk goes on to a later node of the same name.
        if (r && r->width > 0 && r->height > 0)
            found = QRect(r->x, r->y, r->width, r->height);
        g_free(r);
        return found.has_value();
    });
    return found;
}

QStringList ScreenButtons::shownNames() const {
    QStringList names;
    walk(application_, [&](AtspiAccessible*, const QString& name) {
        // Unnamed nodes are left out; returning false lets the walk cover the whole tree.
        if (!name.isEmpty())
            names << name;
        return false;
    });
    return names;
}

} // namespace mimora::test
