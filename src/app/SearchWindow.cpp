/*
 * Builds the search window lazily on show: a session from the factory, then a QQuickView whose
 * root object gets that session as its "search" property and loads the search QML. When the view
 * is hidden, release moves view and session into the retired slots and deletes both on the next
 * event-loop turn, scene before session. So view() and session() are null between a close and the
 * next show, which builds everything again.
 */
#include "SearchWindow.h"

#include <QQmlEngine>
#include <QQuickView>

namespace mimora {

namespace {

constexpr int kWidth = 860;
constexpr int kHeight = 580;

} // namespace

SearchWindow::SearchWindow(SessionFactory makeSession, QObject* parent)
    : QObject(parent), makeSession_(std::move(makeSession)) {}

SearchWindow::~SearchWindow() {
    // Cut the view's connections first, so tearing it down cannot reach release or emit
    // visibleChanged on an object that is being destroyed.
    if (view_)
        QObject::disconnect(view_.get(), nullptr, this, nullptr);
    // Each scene before the session it binds to.
    view_.reset();
    retiredView_.reset();
}

void SearchWindow::show(const QString& query) {
    // Records whether this call built the scene; the empty-query branch below depends on it.
    const bool made = !view_;
    if (made) {
        session_ = makeSession_();
        view_ = std::make_unique<QQuickView>();
        view_->setTitle(QStringLiteral("Search Memory — Mimora"));
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->resize(kWidth, kHeight);
        view_->setMinimumSize(QSize(600, 400));
        view_->engine()->addImportPath(QStringLiteral("qrc:/"));
        // Set before setSource, so the root object is created with the session already bound.
        view_->setInitialProperties({{QStringLiteral("search"), QVariant::fromValue<QObject*>(session_.get())}});
        view_->setSource(QUrl(QStringLiteral("qrc:/Mimora/UI/SearchView.qml")));
        connect(session_.get(), &SearchSession::closeRequested, view_.get(), &QWindow::close);
        connect(session_.get(), &SearchSession::quitRequested, this, &SearchWindow::quitRequested);
        // Hiding the window both reports the change and lets the scene and session go.
        connect(view_.get(), &QWindow::visibleChanged, this, [this](bool shown) {
            Q_EMIT visibleChanged(shown);
            if (!shown)
                release();
        });
    }
    // A query replaces the field and searches at once. With no query, only a freshly built window
    // checks the service, so reopening a window that is already up keeps its state.
    if (!query.isEmpty()) {
        session_->setQuery(query);
        session_->searchNow();
    } else if (made) {
        session_->checkService();
    }
    view_->show();
    view_->raise();
    view_->requestActivate();
}

void SearchWindow::close() {
    if (view_)
        view_->close();
}

bool SearchWindow::isVisible() const { return view_ && view_->isVisible(); }

// Empty while closed, since there is no view to ask.
QStringList SearchWindow::loadErrors() const {
    QStringList out;
    if (view_)
        for (const QQmlError& e : view_->errors())
            out << e.toString();
    return out;
}

void SearchWindow::release() {
    // Called from the window's own signal: it goes once that returns, with its engine;
    // the session after it, since the scene still points at it until then.
    QObject::disconnect(view_.get(), nullptr, this, nullptr);
    // Moved, not reset: this runs inside the view's own signal.
    retiredView_ = std::move(view_);
    retiredSession_ = std::move(session_);
    QMetaObject::invokeMethod(this, [this] {
        // The scene before the session it binds to.
        retiredView_.reset();
        retiredSession_.reset();
    }, Qt::QueuedConnection);
}

} // namespace mimora
