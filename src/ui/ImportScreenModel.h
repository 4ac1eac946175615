#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class Dialogs;
class MimoraManager;

// The import screen: one row per source with its live import status, the file chooser
// behind each row's button, and the way out.
class ImportScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the popover model")

    // [{comingSoon, source, label, instructions, iconName, iconColor, manualLabel,
    //   trailing, message}]; `trailing` names what the row's right-hand end shows.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    ImportScreenModel(MimoraManager& manager, Dialogs& dialogs, QObject* parent = nullptr);

    // Looks again whether each auto-import folder exists, every time it is read.
    QVariantList rows() const;

    // Imports the source from its auto-import folder.
    Q_INVOKABLE void autoImport(const QString& source);
    // Asks for an export file or folder of the source and queues its import; a cancelled
    // chooser changes nothing.
    Q_INVOKABLE void chooseImportFile(const QString& source);
    // "Skip for now" and "Continue": leaves the screen for good.
    Q_INVOKABLE void completeOnboarding();

Q_SIGNALS:
    void changed();

private:
    MimoraManager& manager_;
    Dialogs& dialogs_;
};

} // namespace mimora
