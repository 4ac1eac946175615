#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class MimoraManager;

// The Memory Brief card: whether it is there, its body, its rows and their menus.
class BriefCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the popover model")

    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(bool dimmed READ dimmed NOTIFY changed)
    Q_PROPERTY(bool generating READ generating NOTIFY changed)
    // "generating", "entries" or "empty".
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool showsHint READ showsHint NOTIFY changed)
    // [{key, app, time, topic, dot}], in the brief's order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit BriefCardModel(MimoraManager& manager, QObject* parent = nullptr);

    bool present() const;
    bool dimmed() const;
    bool generating() const;
    QString body() const;
    QString emptyText() const;
    bool showsHint() const;
    QVariantList rows() const;

    // The refresh button: a new brief now.
    Q_INVOKABLE void refresh();
    // The menu of the row with this key: [{id, label, icon, destructive, dividerBefore}].
    Q_INVOKABLE QVariantList menu(const QString& key) const;
    // Carries out a menu entry for that row; a row that has gone meanwhile does nothing.
    Q_INVOKABLE void act(const QString& key, const QString& actionId);

Q_SIGNALS:
    void changed();
    void rowsChanged();

private:
    MimoraManager& manager_;
};

} // namespace mimora
