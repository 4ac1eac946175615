#pragma once

#include <QString>
#include <functional>

namespace mimora {

class Bundle;
class Dialogs;
class Dispatcher;
class Workspace;
struct Profile;

// Whether the application runs from a place that will not last (removable media, a
// package's own mount, Downloads, Desktop) rather than an applications folder.
bool isRunningFromTemporaryLocation(const QString& source, const Profile& profile);

// Whether `source` is a folder of the package's own that can be copied whole: not the
// home folder or one holding it, not Downloads, Desktop or a mount root itself (a package
// unpacked straight into Downloads would take all of Downloads along).
bool isPackageFolderOfItsOwn(const QString& source, const Profile& profile);

// Offers once per launch to copy the application into the applications folder and
// restart from there.
class Relocation {
public:
    // `executable` is the program this process runs as; the moved copy starts through
    // the same file at the same place inside it.
    Relocation(const Profile& profile, Bundle& bundle, Dialogs& dialogs, Workspace& workspace, Dispatcher& dispatcher,
               QString executable, std::function<void()> quit);

    // True when the offer is due; it is then queued on the main thread.
    bool checkRelocation();
    void showMoveToApplicationsPrompt();
    void moveToApplications();

private:
    void showMoveError(const QString& message);

    const Profile& profile_;
    Bundle& bundle_;
    Dialogs& dialogs_;
    Workspace& workspace_;
    Dispatcher& dispatcher_;
    QString executable_;
    std::function<void()> quit_;
};

// Copies a file or a whole folder to `destination`, keeping permissions; the error's
// description, or empty on success.
QString copyRecursively(const QString& source, const QString& destination);

} // namespace mimora
