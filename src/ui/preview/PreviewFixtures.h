#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class QQuickItem;

namespace mimora {
class BootstrapManager;
class MimoraManager;
class PopoverModel;
} // namespace mimora

namespace mimora::preview {

// One thing to render: the QML file, its initial properties, and the objects behind them,
// which live as long as the scene.
class PreviewScene {
public:
    virtual ~PreviewScene() = default;
    QString qmlUrl;
    QVariantMap properties;
    // Runs once the view is loaded and shown, for what only the view can be told (such as
    // where a list is scrolled to).
    std::function<void(QQuickItem* root)> afterLoad;
    // The installer state behind a first-run scene; null elsewhere.
    virtual BootstrapManager* bootstrap() { return nullptr; }
    // The central state and the popover's model behind a popover scene; null elsewhere.
    virtual MimoraManager* manager() { return nullptr; }
    virtual PopoverModel* popover() { return nullptr; }
};

struct PreviewFixture {
    QString name;
    QString description;
    std::function<std::unique_ptr<PreviewScene>()> make;
};

// Every named fixture, in the order `--list` prints them.
const QList<PreviewFixture>& previewFixtures();
// The fixture of that name, or null.
const PreviewFixture* findPreviewFixture(const QString& name);

} // namespace mimora::preview
