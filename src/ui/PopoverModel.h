#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace mimora {

class BootstrapManager;
class Dialogs;
class FirstRunModel;
class MimoraManager;
class Workspace;

// The popover's root view model: which screen shows, and the models of everything on
// them. The shell makes one and hands it to ContentView as its `popover`.
class PopoverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for its popover")

    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(mimora::FirstRunModel* firstRun READ firstRun CONSTANT)

public:
    // `quit` ends the application; `uninstall` starts the uninstall hand-over. Every
    // reference must outlive the model.
    PopoverModel(MimoraManager& manager, BootstrapManager& bootstrap, FirstRunModel& firstRun,
                 Workspace& workspace, Dialogs& dialogs, std::function<void()> quit,
                 std::function<void()> uninstall, QObject* parent = nullptr);

    QString screen() const;
    FirstRunModel* firstRun() const { return &firstRun_; }

Q_SIGNALS:
    void screenChanged();

private:
    MimoraManager& manager_;
    BootstrapManager& bootstrap_;
    FirstRunModel& firstRun_;
    QString screen_;
    void updateScreen();
};

} // namespace mimora
