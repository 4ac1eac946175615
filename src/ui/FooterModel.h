#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace mimora {

class MimoraManager;
class Workspace;

// The main view's footer and its Help menu.
class FooterModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the popover model")

    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    FooterModel(MimoraManager& manager, Workspace& workspace, std::function<void()> quit,
                std::function<void()> uninstall, QObject* parent = nullptr);

    QString versionText() const;

    Q_INVOKABLE void showImport();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void openGuide();
    Q_INVOKABLE void openLogs();
    Q_INVOKABLE void restoreFromBackup();
    Q_INVOKABLE void uninstall();
    // Opens the search window; nothing until the shell has said how.
    Q_INVOKABLE void openSearch();
    void setOpenSearch(std::function<void()> open) { openSearch_ = std::move(open); }

private:
    // Opens `url`; when the desktop cannot, a toast names `shown` (the address or path).
    void open(const QString& url, const QString& shown);

    MimoraManager& manager_;
    Workspace& workspace_;
    std::function<void()> quit_;
    std::function<void()> uninstall_;
    std::function<void()> openSearch_;
};

} // namespace mimora
