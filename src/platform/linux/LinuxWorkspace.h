#pragma once

#include "platform/Workspace.h"

#include <QStringList>

namespace mimora {

// Where the desktop keeps its pieces; `fromEnvironment` reads the usual XDG places.
struct DesktopLocations {
    QString xdgOpen;
    QString xdgMime;
    QStringList applicationDirs; // folders holding desktop entries, in priority order
    QStringList pathDirs;        // PATH
    QString preferredTerminal;   // the user's own choice ($TERMINAL), tried first
    QString currentDesktop;      // $XDG_CURRENT_DESKTOP: whose terminal comes next
    QString procRoot;            // where the kernel lists processes; empty: none are known
    unsigned processOwner = 0;   // whose processes count as running applications

    static DesktopLocations fromEnvironment(const QString& home, const QString& xdgOpen);
};

class LinuxWorkspace final : public Workspace {
public:
    explicit LinuxWorkspace(DesktopLocations locations);

    bool openUrl(const QString& url) override;
    std::optional<QString> urlForApplication(const QString& bundleId) override;
    bool openApplication(const QString& applicationPath) override;
    QString openUrlWithApplication(const QString& url, const QString& applicationPath) override;
    void revealInFileManager(const QString& path) override;
    std::optional<TerminalStart> openInTerminal(int attempt, const QString& program,
                                                const QStringList& arguments) override;
    QStringList runningBundleIds() override;

private:
    bool hasHandler(const QString& scheme) const;

    DesktopLocations loc_;
};

// The command line of a desktop entry's Exec key; empty when the file has none. The
// address field codes (%u, %U) stand for `url` when one is given; every other field code
// is removed.
QStringList desktopEntryCommand(const QString& desktopFile, const QString& url = {});

} // namespace mimora
