#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace mimora {

class Bundle;
class Dialogs;
class Dispatcher;
class Workspace;
struct Profile;

// Hands the uninstaller shipped with the application over to the user's terminal, then
// quits so the script can remove everything, the running application included.
class Uninstall {
public:
    Uninstall(const Profile& profile, Bundle& bundle, Dialogs& dialogs, Workspace& workspace, Dispatcher& dispatcher,
              std::function<void()> quit);

    void confirmUninstall();
    std::optional<QString> locateUninstaller() const;
    void runUninstaller();

private:
    void showUninstallError(const QString& title, const QString& text);

    const Profile& profile_;
    Bundle& bundle_;
    Dialogs& dialogs_;
    Workspace& workspace_;
    Dispatcher& dispatcher_;
    std::function<void()> quit_;
};

} // namespace mimora
