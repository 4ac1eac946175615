#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class MimoraManager;

// The privacy pause card: the duration buttons, or the running pause with its status.
class PauseCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the popover model")

    Q_PROPERTY(bool showsDurations READ showsDurations NOTIFY changed)
    Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY changed)
    Q_PROPERTY(bool showsBar READ showsBar NOTIFY changed)
    Q_PROPERTY(bool showsResume READ showsResume NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QStringList durationLabels READ durationLabels CONSTANT)
    // The share of the timed pause still ahead.
    Q_PROPERTY(double barFill READ barFill NOTIFY changed)

public:
    explicit PauseCardModel(MimoraManager& manager, QObject* parent = nullptr);

    bool showsDurations() const;
    bool showsStatus() const;
    bool showsBar() const;
    bool showsResume() const;
    QString statusText() const;
    QStringList durationLabels() const;
    double barFill() const;

    // Pauses for the duration of the button at `index`.
    Q_INVOKABLE void pauseFor(int index);
    Q_INVOKABLE void resume();

Q_SIGNALS:
    void changed();

private:
    MimoraManager& manager_;
};

} // namespace mimora
