#pragma once

#include "PreviewFixtures.h"

#include <QImage>
#include <QStringList>
#include <memory>

class QQuickItem;
class QQuickView;
class QQuickWindow;

namespace mimora {
class ThemeController;
}

namespace mimora::preview {

enum class Palette { system, light, dark };

// One fixture loaded into an offscreen window with the software renderer, ready to grab.
// Every QML warning raised while the session lives is collected. Needs a QGuiApplication.
// Without `motion` endless animations stay still, so a picture is the same every time.
class PreviewSession {
public:
    PreviewSession(const PreviewFixture& fixture, Palette palette, bool motion = true);
    ~PreviewSession();

    // False when the QML could not be loaded; `warnings` says why.
    bool loaded() const;
    const QStringList& warnings() const { return warnings_; }

    QImage grab();
    QQuickItem* root() const;
    QQuickWindow* window() const;
    ThemeController* theme() const;
    PreviewScene& scene() { return *scene_; }

    // What the user can read: the text of every visible text item, icons aside, in
    // tree order; and the symbol names of the visible icons. Open popups count.
    QStringList visibleTexts() const;
    QStringList visibleSymbols() const;

private:
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message);

    std::unique_ptr<PreviewScene> scene_;
    std::unique_ptr<QQuickView> view_;
    QStringList warnings_;
};

} // namespace mimora::preview
