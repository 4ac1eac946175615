#pragma once

#include "HelperSocketClient.h"
#include "platform/Profile.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

namespace mimora {

class Dispatcher;

// Every command for the back-end goes through here. Quick `ui` queries try the helper's
// socket first; everything else starts the command-line back-end as a child process.
class BackendRunner {
public:
    BackendRunner(const Profile& profile, Dispatcher& dispatcher);

    // Blocking; the back-end's merged output, or the empty text when nothing could run.
    // Never call it on the main thread.
    QString runBackend(const QStringList& arguments) const;
    // Returns at once; runs the command on a utility worker and reports on the main
    // thread whether it exited with status 0. Reports false at once when `owner` is gone.
    void runBackendJob(const QStringList& arguments, QPointer<QObject> owner,
                       std::function<void(bool)> completion) const;
    // The `ui` fast path; none when the question was not answered over the socket.
    std::optional<QString> socketFastPath(const QStringList& arguments) const;
    // Whether the script route has what it needs to run.
    bool commandLineToolsPresent() const;

    const HelperSocketClient& socketClient() const { return socket_; }

private:
    const Profile& profile_;
    Dispatcher& dispatcher_;
    HelperSocketClient socket_;
};

// How one `ui` query maps onto the socket: the command sent and the key read back.
struct FastPathEntry {
    QString query;
    QString command;
    QString resultKey;
};
const FastPathEntry* findFastPathEntry(const QString& query);

// The text a fast-path answer stands for, by the entry's key rules; none when the
// value does not fit them.
std::optional<QString> fastPathText(const FastPathEntry& entry, const QJsonObject& result);

// Whether the script route has what it needs: the receipt tool's word, or, where no
// package receipts exist, a runnable interpreter.
bool commandLineToolsPresent(const Profile& profile);

// The program and arguments that run the back-end: the installed helper, else the
// script through the interpreter; none before the back-end is installed.
std::optional<std::pair<QString, QStringList>> backendCommand(const Profile& profile,
                                                               const QStringList& arguments);

} // namespace mimora
