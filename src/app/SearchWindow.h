#pragma once

#include "search/SearchSession.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QQuickView;

namespace mimora {

// The search window: a normal top-level window whose scene, QML engine and session exist
// only while it is on screen. Closing it lets all of them go, so a Mimora that is not
// being looked at holds none of it.
class SearchWindow : public QObject {
    Q_OBJECT
public:
    using SessionFactory = std::function<std::unique_ptr<SearchSession>()>;

    explicit SearchWindow(SessionFactory makeSession, QObject* parent = nullptr);
    ~SearchWindow() override;

    // Shows the window (made anew when it was closed) and brings it forward; a non-empty
    // query replaces what the field holds and is searched at once.
    void show(const QString& query = {});
    void close();
    bool isVisible() const;
    // Null while closed.
    QQuickView* view() const { return view_.get(); }
    SearchSession* session() const { return session_.get(); }
    QStringList loadErrors() const;

Q_SIGNALS:
    void visibleChanged(bool shown);
    void quitRequested();

private:
    void release();

    SessionFactory makeSession_;
    std::unique_ptr<SearchSession> session_;
    std::unique_ptr<QQuickView> view_;
    // A window just closed and its session, deleted on the next turn of the event loop (a
    // window cannot go inside its own signal), or with this object when no turn comes.
    std::unique_ptr<SearchSession> retiredSession_;
    std::unique_ptr<QQuickView> retiredView_;
};

} // namespace mimora
