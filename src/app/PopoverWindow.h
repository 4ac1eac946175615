#pragma once

#include <QElapsedTimer>
#include <QQuickView>
#include <QUrl>
#include <QVariantMap>

namespace mimora {

// The popover: a frameless, fixed-size window without a taskbar entry that closes when
// the user clicks elsewhere (the window loses focus).
class PopoverWindow : public QQuickView {
    Q_OBJECT
public:
    static constexpr int width = 360;
    static constexpr int height = 540;

    PopoverWindow(const QUrl& root, const QVariantMap& initialProperties);
    ~PopoverWindow() override;

    // Shows the popover under `anchor` (or at the pointer when it is empty).
    void showAt(const QRect& anchor);
    // True for a moment after the popover closed itself: the click on the dot that
    // took its focus away must not open it again.
    bool justClosed() const;
    QStringList loadErrors() const;

private:
    void onActiveChanged();

    QElapsedTimer closedAt_;
};

} // namespace mimora
