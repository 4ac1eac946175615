#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace mimora {

class Bundle;
class Dialogs;
class Dispatcher;
class Workspace;
struct Profile;

// Hands the uninstaller shipped with the application over to the user's terminal, and
// quits once the script says it runs, so the script can remove everything. A terminal
// that does not start, or starts and dies, is followed by the next one; where none can
// run it, the user may let Mimora run it without a terminal (the data is then kept).
class Uninstall {
public:
    Uninstall(const Profile& profile, Bundle& bundle, Dialogs& dialogs, Workspace& workspace, Dispatcher& dispatcher,
              std::function<void()> quit);
    ~Uninstall();

    void confirmUninstall();
    std::optional<QString> locateUninstaller() const;
    void runUninstaller();

    // How often the hand-over looks for the script's sign, how long a running terminal
    // may take to show it, and how long after its process ended it may still come
    // (terminals that hand the window to a server of theirs end at once).
    static constexpr double kPollSeconds = 0.1;
    static constexpr double kStartSeconds = 15;
    static constexpr double kAfterEndSeconds = 3;

private:
    struct HandOver;

    void tryNextTerminal();
    void poll();
    void noTerminal();
    void runWithoutTerminal(const QString& script);
    void showUninstallError(const QString& title, const QString& text);

    const Profile& profile_;
    Bundle& bundle_;
    Dialogs& dialogs_;
    Workspace& workspace_;
    Dispatcher& dispatcher_;
    std::function<void()> quit_;
    std::unique_ptr<HandOver> handOver_;
};

} // namespace mimora
