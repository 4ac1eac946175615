// Only the user may read the memory: what the helper writes is its owner's alone from the
// moment it exists, and the daemon answers no other user.
#include "HelperHome.h"
#include "HelperProcess.h"
#include "RawSocket.h"
#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mimora;
using namespace mimora::test;

namespace {

constexpr uid_t kNobody = 65534;

int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Sets the process umask for the scope: the helper must not depend on the one it inherits.
class InheritedUmask {
public:
    explicit InheritedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~InheritedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// How a client of user `nobody` fared with the socket.
enum class Peer { CannotConnect, ClosedUnanswered, Answered, NotPossibleHere };

// Connects to `socketPath` from a child process running as `nobody`. With
// `bypassFileModes`, the child keeps the power to pass file permission checks, so that it
// reaches the socket and only the daemon's own check of the peer's user stands.
Peer connectAsNobody(const QString& socketPath, bool bypassFileModes) {
    const QByteArray path = QFile::encodeName(socketPath);
    const pid_t pid = ::fork();
    if (pid < 0)
        return Peer::NotPossibleHere;
    if (pid == 0) {
        if (bypassFileModes && ::prctl(PR_SET_KEEPCAPS, 1) != 0)
            ::_exit(10);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(10);
        if (bypassFileModes) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
            if (::syscall(SYS_capset, &header, data) != 0)
                ::_exit(10);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(errno == EACCES ? 11 : 10);
        const char request[] = "{\"command\":\"session-count\"}\n";
        [[maybe_unused]] const ssize_t sent = ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char reply[64];
        // Blocks until the daemon answers or closes; it does one of them at once.
        const ssize_t n = ::read(fd, reply, sizeof reply);
        ::_exit(n > 0 ? 13 : 12);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
    case 11: return Peer::CannotConnect;
    case 12: return Peer::ClosedUnanswered;
    case 13: return Peer::Answered;
    default: return Peer::NotPossibleHere;
    }
}

} // namespace

// The database with its log and shared-memory files, backups, logs, status files and the
// socket are 0600 and their folders 0700, whatever umask the helper was started with.
TEST(PrivateFiles, EverythingTheHelperWritesIsTheOwnersAlone) {
    HelperHome h;
    const InheritedUmask open(0);
    DaemonProcess daemon(h.home.path());
    ASSERT_TRUE(daemon.waitUntilServing(h.profile.helperSocket));
    const QString exportFile = h.home.write(
        "export/conversations.json",
        "[{\"uuid\": \"c1\", \"name\": \"Chat\", \"created_at\": \"2024-06-12T08:30:00Z\","
        " \"updated_at\": \"2024-06-12T09:00:00Z\", \"chat_messages\": [{\"uuid\": \"m1\","
        " \"sender\": \"human\", \"text\": \"hello\", \"content\": [],"
        " \"created_at\": \"2024-06-12T08:30:01Z\"}]}]");
    const HelperRun run = runHelper(h.home.path(), {"import", "claude", exportFile});
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();

    const QString db = helper::databasePathOf(h.profile);
    const QString backups = helper::backupsFolderOf(h.profile);
    const QStringList backupFiles = QDir(backups).entryList(QDir::Files);
    ASSERT_FALSE(backupFiles.isEmpty());
    std::vector<std::pair<QString, int>> expected = {
        {h.profile.dataFolder, 0700}, {h.profile.logsFolder, 0700}, {backups, 0700},
        {h.profile.helperSocket, 0600}, {db, 0600}, {db + "-wal", 0600}, {db + "-shm", 0600},
        {h.profile.captureLog, 0600}, {h.profile.heartbeatFile, 0600},
        {h.profile.appStatusFile, 0600},
    };
    for (const QString& f : backupFiles)
        expected.emplace_back(backups + QLatin1Char('/') + f, 0600);
    for (const auto& [path, mode] : expected)
        EXPECT_EQ(modeOf(path), mode) << path.toStdString();
    EXPECT_EQ(daemon.stop(SIGTERM), 0);
}

// Another user cannot reach the socket through its folder and file; one that could (a
// process allowed past file permissions) is closed without an answer, and the log names
// only its user id.
TEST(PrivateFiles, AnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run a client as the user nobody";
    HelperHome h;
    DaemonProcess daemon(h.home.path());
    ASSERT_TRUE(daemon.waitUntilServing(h.profile.helperSocket));

    const Peer plain = connectAsNobody(h.profile.helperSocket, false);
    if (plain == Peer::NotPossibleHere)
        GTEST_SKIP() << "cannot become the user nobody here";
    EXPECT_EQ(plain, Peer::CannotConnect);
    const Peer past = connectAsNobody(h.profile.helperSocket, true);
    if (past == Peer::NotPossibleHere)
        GTEST_SKIP() << "cannot keep file-permission override as the user nobody here";
    EXPECT_EQ(past, Peer::ClosedUnanswered);
    // Still serving its own user.
    EXPECT_TRUE(exchangeLine(h.profile.helperSocket, R"({"command":"session-count"})", 2000).has_value());

    EXPECT_EQ(daemon.stop(SIGTERM), 0);
    QFile log(h.profile.captureLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("refused a connection of user id 65534")) << text.constData();
}
