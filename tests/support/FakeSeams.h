#pragma once

#include "platform/Bundle.h"
#include "platform/Workspace.h"

#include <QMap>
#include <QStringList>

namespace mimora::test {

// A package whose info keys and paths the test sets.
class FakeBundle final : public Bundle {
public:
    QMap<QString, QString> info;
    QString resources;
    QString path;
    QString os = QStringLiteral("Test OS 1.0");

    QString resourceFolder() const override { return resources; }
    QString bundlePath() const override { return path; }
    std::optional<QString> infoString(const QString& key) const override {
        const auto it = info.find(key);
        return it == info.end() ? std::nullopt : std::optional<QString>(*it);
    }
    QString osVersionString() const override { return os; }
};

// A desktop that records what was asked of it; which addresses open and which
// applications exist is up to the test.
class RecordingWorkspace final : public Workspace {
public:
    QStringList openableSchemes;
    QMap<QString, QString> installed; // bundle id -> path
    QStringList running;              // bundle ids
    QStringList openedUrls;
    QStringList openedApplications;
    QStringList revealed;

    bool openUrl(const QString& url) override {
        const QString scheme = url.section(QLatin1Char(':'), 0, 0);
        if (!openableSchemes.contains(scheme))
            return false;
        openedUrls << url;
        return true;
    }
    std::optional<QString> urlForApplication(const QString& bundleId) override {
        const auto it = installed.find(bundleId);
        return it == installed.end() ? std::nullopt : std::optional<QString>(*it);
    }
    bool openApplication(const QString& applicationPath) override {
        openedApplications << applicationPath;
        return true;
    }
    // Why starting an application fails; empty: it starts.
    QString startFailure;
    QList<QStringList> urlsOpenedWith; // {url, application}
    QString openUrlWithApplication(const QString& url, const QString& applicationPath) override {
        if (startFailure.isEmpty())
            urlsOpenedWith << QStringList{url, applicationPath};
        return startFailure;
    }
    QStringList runningBundleIds() override { return running; }
    void revealInFileManager(const QString& path) override { revealed << path; }
    // Each command handed to a terminal: what it runs and its arguments. No terminal
    // is started; the uninstall hand-over's tests use the real desktop with fake terminals.
    QList<QStringList> terminalCommands;
    std::optional<TerminalStart> openInTerminal(int attempt, const QString& program,
                                                const QStringList& arguments) override {
        if (attempt > 0)
            return std::nullopt;
        terminalCommands << (QStringList{program} + arguments);
        return TerminalStart{QStringLiteral("recorded"), true, [] { return false; }};
    }
};

} // namespace mimora::test
