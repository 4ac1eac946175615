#include "PreviewSession.h"

#include "ui/ThemeController.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MimoraUIPlugin)

namespace mimora::preview {

namespace {

// Sessions alive now. A message cannot be traced to the session whose QML raised it, so
// every live session hears it; the handler is installed while any session lives.
QList<PreviewSession*> liveSessions;
QtMessageHandler systemHandler = nullptr;

// Messages that come from QML: the engine's own categories, or anything raised while a
// QML file was running.
bool isQmlMessage(const QMessageLogContext& context) {
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    const QString file = QString::fromLatin1(context.file ? context.file : "");
    return category == QLatin1String("qml") || category == QLatin1String("js") ||
           category.startsWith(QLatin1String("qt.qml")) ||
           category.startsWith(QLatin1String("qt.quick")) || file.endsWith(QLatin1String(".qml"));
}

void walk(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return;
    visit(item);
    for (QQuickItem* child : item->childItems())
        walk(child, visit);
}

} // namespace

PreviewSession::PreviewSession(const PreviewFixture& fixture, Palette palette, bool motion)
    : scene_(fixture.make()) {
    if (liveSessions.isEmpty())
        systemHandler = qInstallMessageHandler(&PreviewSession::collect);
    liveSessions << this;

    // Offscreen there is no GPU to count on; the software renderer draws the same
    // picture everywhere. It can be chosen only before the first window exists.
    static const bool softwareChosen = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(softwareChosen);
    view_ = std::make_unique<QQuickView>();
    QQmlEngine* engine = view_->engine();
    engine->addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
        for (const QQmlError& e : errors)
            warnings_ << e.toString();
    });
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    view_->setInitialProperties(scene_->properties);
    // The palette is chosen before the views exist: chosen after, every colour with a
    // transition would still be on its way from the other palette when the picture is
    // taken. The theme exists once something has imported the module.
    QQmlComponent importer(engine);
    importer.setData("import Mimora.UI\nimport QtQml\nQtObject {}", QUrl());
    if (ThemeController* t = theme()) {
        t->setMotion(motion);
        t->setScheme(palette == Palette::dark    ? ThemeController::Scheme::dark
                     : palette == Palette::light ? ThemeController::Scheme::light
                                                 : ThemeController::Scheme::system);
    }
    view_->setSource(QUrl(scene_->qmlUrl));
    for (const QQmlError& e : view_->errors())
        warnings_ << e.toString();
    if (root()) {
        view_->resize(qMax(1, qRound(root()->width())), qMax(1, qRound(root()->height())));
        view_->show();
        QCoreApplication::processEvents();
        if (scene_->afterLoad) {
            scene_->afterLoad(root());
            QCoreApplication::processEvents();
        }
    }
}

PreviewSession::~PreviewSession() {
    view_.reset();
    liveSessions.removeOne(this);
    if (liveSessions.isEmpty())
        qInstallMessageHandler(systemHandler);
}

void PreviewSession::collect(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && isQmlMessage(context)) {
        for (PreviewSession* session : std::as_const(liveSessions))
            session->warnings_ << message;
    }
    if (systemHandler)
        systemHandler(type, context, message);
}

bool PreviewSession::loaded() const {
    return view_ && view_->status() == QQuickView::Ready && root();
}

QQuickItem* PreviewSession::root() const {
    return view_ ? view_->rootObject() : nullptr;
}

QQuickWindow* PreviewSession::window() const {
    return view_.get();
}

ThemeController* PreviewSession::theme() const {
    const int id = qmlTypeId("Mimora.UI", 1, 0, "Theme");
    return id < 0 ? nullptr : view_->engine()->singletonInstance<ThemeController*>(id);
}

QImage PreviewSession::grab() {
    QCoreApplication::processEvents();
    return view_->grabWindow();
}

QStringList PreviewSession::visibleTexts() const {
    QStringList texts;
    // From the window's content, so open popups and menus count too.
    walk(view_->contentItem(), [&](QQuickItem* item) {
        if (item->inherits("QQuickText") && !item->property("symbol").isValid() &&
            item->objectName() != "probe")
            texts << item->property("text").toString();
    });
    return texts;
}

QStringList PreviewSession::visibleSymbols() const {
    QStringList symbols;
    walk(view_->contentItem(), [&](QQuickItem* item) {
        if (item->inherits("QQuickText") && item->property("symbol").isValid())
            symbols << item->property("symbol").toString();
    });
    return symbols;
}

} // namespace mimora::preview
