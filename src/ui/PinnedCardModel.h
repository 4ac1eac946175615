#pragma once

#include "MemoryCardRules.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class MimoraManager;

// The Pinned card: whether it is there, its title, its rows and their menus, and when the
// list scrolls.
class PinnedCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the popover model")

    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY changed)
    Q_PROPERTY(double listMaxHeight READ listMaxHeight NOTIFY changed)
    // [{key, title, scope, dot}], in the back-end's order; the key is the pin id.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    explicit PinnedCardModel(MimoraManager& manager, PinListLimits limits = {}, QObject* parent = nullptr);

    bool present() const;
    QString title() const;
    bool scrolls() const;
    double listMaxHeight() const;
    QVariantList rows() const;
    QString hint() const;

    // The menu of the pin with this id: [{id, label, icon, destructive, dividerBefore}].
    Q_INVOKABLE QVariantList menu(const QString& key) const;
    // Carries out a menu entry for that pin; a pin that has gone meanwhile does nothing.
    Q_INVOKABLE void act(const QString& key, const QString& actionId);

Q_SIGNALS:
    void changed();

private:
    MimoraManager& manager_;
    PinListLimits limits_;
};

// A menu as the views read it.
QVariantList menuForView(const std::vector<MenuAction>& actions);

} // namespace mimora
