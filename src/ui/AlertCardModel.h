#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class MimoraManager;
class Workspace;

// The main view's alert card: which rows it has, and what their buttons do.
class AlertCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the popover model")

    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // [{kind: "accessibility" | "plain", id, text, actionLabel, isLoading}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The Accessibility row's texts, in the words of the system it runs on.
    Q_PROPERTY(QString accessibilityTitle READ accessibilityTitle CONSTANT)
    Q_PROPERTY(QString accessibilityText READ accessibilityText CONSTANT)
    Q_PROPERTY(QString accessibilityHint READ accessibilityHint CONSTANT)

public:
    AlertCardModel(MimoraManager& manager, Workspace& workspace, QObject* parent = nullptr);

    bool shown() const;
    QVariantList rows() const;
    QString accessibilityTitle() const;
    QString accessibilityText() const;
    QString accessibilityHint() const;

    // The button of the row with this id.
    Q_INVOKABLE void act(const QString& rowId);
    // The Accessibility row's own buttons.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void revealHelper();
    Q_INVOKABLE void restart();

Q_SIGNALS:
    void changed();

private:
    MimoraManager& manager_;
    Workspace& workspace_;
};

} // namespace mimora
