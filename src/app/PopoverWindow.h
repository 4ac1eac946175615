#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class QQuickView;
class QRect;

namespace mimora {

// The popover: a frameless, fixed-size window without a taskbar entry that closes when
// the user clicks elsewhere (the window loses focus). Its window, QML engine and scene
// exist only while it is shown: a Mimora that nobody looks at holds none of them.
class PopoverWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 360;
    static constexpr int height = 540;

    PopoverWindow(const QUrl& root, const QVariantMap& initialProperties);
    ~PopoverWindow() override;

    // Shows the popover under `anchor` (or at the pointer when it is empty), loading its
    // scene anew when it was hidden.
    void showAt(const QRect& anchor);
    void hide();
    bool isVisible() const;
    // True for a moment after the popover closed itself: the click on the dot that
    // took its focus away must not open it again.
    bool justClosed() const;
    // What went wrong loading the scene the last time it was shown.
    QStringList loadErrors() const { return loadErrors_; }
    // The window while shown (or held); null while hidden.
    QQuickView* view() const { return view_.get(); }
    // While held, a hidden popover keeps its window and scene: a dialog started from the
    // popover runs an event loop of its own, and the scene that started it must outlive it.
    // Released once no longer held and still hidden.
    void setHeld(bool held);

Q_SIGNALS:
    void visibleChanged(bool shown);

private:
    void onActiveChanged();
    void release();
    void releaseIfHidden();

    QUrl root_;
    QVariantMap initialProperties_;
    std::unique_ptr<QQuickView> view_;
    // A window just hidden, deleted on the next turn of the event loop (it cannot go inside
    // its own signal), or with this object when no turn comes (at quit).
    std::unique_ptr<QQuickView> retired_;
    QStringList loadErrors_;
    QElapsedTimer closedAt_;
    bool held_ = false;
};

} // namespace mimora
