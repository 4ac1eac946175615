/*
 * Declares the QML type for the Obsidian card. Every property except advancedExpanded notifies
 * through the one changed signal, and advancedExpanded has its own. The object keeps references to
 * the manager and the workspace, so both must outlive it.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mimora {

class MimoraManager;
class Workspace;

// The Obsidian card: from getting Obsidian to a connected vault, then the wiki sync and
// its settings.
class ObsidianCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the popover model")

    // "getObsidian", "setUp" or "connected".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    // Whether "Advanced" is open: kept here, since the popover's scene is built anew at
    // each opening and should show what the last closing left.
    Q_PROPERTY(bool advancedExpanded READ advancedExpanded WRITE setAdvancedExpanded NOTIFY advancedExpandedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
    Q_PROPERTY(bool improvingTitles READ improvingTitles NOTIFY changed)
    Q_PROPERTY(bool showsOpen READ showsOpen NOTIFY changed)
    Q_PROPERTY(QString vaultName READ vaultName NOTIFY changed)
    Q_PROPERTY(QString syncLine READ syncLine NOTIFY changed)
    Q_PROPERTY(QString autoSyncLine READ autoSyncLine NOTIFY changed)
    Q_PROPERTY(bool autoSyncEnabled READ autoSyncEnabled NOTIFY changed)
    Q_PROPERTY(QString autoSyncButton READ autoSyncButton NOTIFY changed)
    Q_PROPERTY(QString scopeLabel READ scopeLabel NOTIFY changed)
    Q_PROPERTY(QString detailLabel READ detailLabel NOTIFY changed)
    Q_PROPERTY(QString detailHint READ detailHint NOTIFY changed)
    // [{id, label, icon}] with a check on the current choice.
    Q_PROPERTY(QVariantList scopeMenu READ scopeMenu NOTIFY changed)
    Q_PROPERTY(QVariantList detailMenu READ detailMenu NOTIFY changed)
    Q_PROPERTY(bool showsTitleImprovement READ showsTitleImprovement NOTIFY changed)
    Q_PROPERTY(QString titleImprovementText READ titleImprovementText NOTIFY changed)

public:
    // Both references are kept for the model's whole life and are never owned by it.
    ObsidianCardModel(MimoraManager& manager, Workspace& workspace, QObject* parent = nullptr);

    QString state() const;
    bool busy() const;
    bool exporting() const;
    bool improvingTitles() const;
    bool showsOpen() const;
    QString vaultName() const;
    QString syncLine() const;
    QString autoSyncLine() const;
    bool autoSyncEnabled() const;
    QString autoSyncButton() const;
    QString scopeLabel() const;
    QString detailLabel() const;
    QString detailHint() const;
    QVariantList scopeMenu() const;
    QVariantList detailMenu() const;
    bool showsTitleImprovement() const;
    QString titleImprovementText() const;

    Q_INVOKABLE void getObsidian();
    Q_INVOKABLE void createVault();
    // Returns before the vault chooser runs, since the chooser starts on the next event-loop turn.
    Q_INVOKABLE void useExisting();
    Q_INVOKABLE void openVault();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void toggleAutoSync();
    Q_INVOKABLE void chooseScope(const QString& mode);
    Q_INVOKABLE void chooseDetail(const QString& mode);
    Q_INVOKABLE void improveTitles();

    bool advancedExpanded() const { return advancedExpanded_; }
    // Emits advancedExpandedChanged only when the value actually changes.
    void setAdvancedExpanded(bool expanded);

Q_SIGNALS:
    // One signal for every property derived from the manager, so each of them is re-read whenever
    // any source changes.
    void changed();
    void advancedExpandedChanged();

private:
    MimoraManager& manager_;
    Workspace& workspace_;
    // Starts collapsed. Its value survives popover openings only as long as this object lives.
    bool advancedExpanded_ = false;
};

} // namespace mimora
