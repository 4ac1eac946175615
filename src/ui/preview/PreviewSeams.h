#pragma once

#include "platform/Bundle.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Dispatcher.h"
#include "platform/Workspace.h"

#include <QStringList>

namespace mimora::preview {

// A still picture runs nothing: queued and delayed work is dropped.
class InertDispatcher final : public Dispatcher {
public:
    void main(Task) override {}
    void mainAfter(double, Task) override {}
    void global(Qos, Task) override {}
    void coordinated(const Task& fn) override { fn(); }
};

// A moment that never moves, so ages and countdowns read the same in every picture.
class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC); }
    void sleep(double) override {}
};

// Dialogs nobody answers: every one reads as dismissed.
class DismissedDialogs final : public Dialogs {
public:
    int alert(const AlertRequest&) override { return -1; }
    ChoiceAnswer choose(const ChoiceRequest&) override { return {}; }
    std::optional<QString> chooseFile(const FileRequest&) override { return std::nullopt; }
};

// A clipboard that keeps the last text, so a picture can be taken after a copy.
class HeldClipboard final : public Clipboard {
public:
    QString text;
    void setText(const QString& t) override { text = t; }
};

// A package with nothing in it.
class EmptyBundle final : public Bundle {
public:
    QString resourceFolder() const override { return {}; }
    QString bundlePath() const override { return {}; }
    std::optional<QString> infoString(const QString&) const override { return std::nullopt; }
    QString osVersionString() const override { return QStringLiteral("Preview"); }
};

// A desktop where the fixture decides which applications run, and nothing opens.
class FixtureWorkspace final : public Workspace {
public:
    QStringList running;

    bool openUrl(const QString&) override { return false; }
    std::optional<QString> urlForApplication(const QString&) override { return std::nullopt; }
    bool openApplication(const QString&) override { return false; }
    QString openUrlWithApplication(const QString&, const QString&) override {
        return QStringLiteral("Nothing starts in a preview");
    }
    void revealInFileManager(const QString&) override {}
    std::optional<TerminalStart> openInTerminal(int, const QString&, const QStringList&) override {
        return std::nullopt;
    }
    QStringList runningBundleIds() override { return running; }
};

} // namespace mimora::preview
