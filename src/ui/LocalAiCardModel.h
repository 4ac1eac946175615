#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class MimoraManager;

// The Local AI card: which of its states shows, its texts, and its two buttons.
class LocalAiCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the popover model")

    // "installing", "ready", "searchOnly" or "notSetUp".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString installingText READ installingText NOTIFY changed)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)

public:
    explicit LocalAiCardModel(MimoraManager& manager, QObject* parent = nullptr);

    QString state() const;
    QString installingText() const;
    QString description() const;
    QString failureText() const;

    // "Enable" and "Set up".
    Q_INVOKABLE void enable();
    Q_INVOKABLE void setUpChatModel();

Q_SIGNALS:
    void changed();

private:
    MimoraManager& manager_;
};

} // namespace mimora
