/*
 * Runs the helper's `mcp` subcommand as a child process and exchanges JSON-RPC messages with it
 * over two pipes, one compact JSON object per line. The constructor spawns the child with one pipe
 * on its standard input and another on its standard output, and keeps the parent's ends. send
 * writes to the first; readLine collects bytes from the second in pending_ until a line feed
 * appears. request numbers each message from nextId_ and takes the next line as its answer, so
 * requests must not overlap. finish closes the child's input and reaps it, so the destructor then
 * has no child to kill.
 */
#include "McpClient.h"

#include "HelperProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace mimora::test {

McpClient::McpClient(const QString& home) {
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions clear that flag on
    // descriptors 0 and 1, so those two survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // argv and envp point into these QByteArrays, so args and env must stay alive until
    // posix_spawn returns.
    std::vector<QByteArray> args{QFile::encodeName(helperExecutable()), "mcp"};
    std::vector<QByteArray> env;
    for (const QString& e : helperEnvironment(home))
        env.push_back(e.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Standard error goes to /dev/null, so only protocol lines ever reach the test through
    // standard output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toServer_ = in[1];
    fromServer_ = out[0];
    if (rc != 0)
        throw std::runtime_error("posix_spawn failed");
    // With SIGPIPE ignored, writing to a dead server fails inside write and send throws, instead
    // of the signal ending the test process.
    std::signal(SIGPIPE, SIG_IGN);
}

McpClient::~McpClient() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitForExit(pid_);
    }
    if (toServer_ >= 0)
        ::close(toServer_);
    if (fromServer_ >= 0)
        ::close(fromServer_);
}

void McpClient::send(const QByteArray& bytes) {
    qsizetype done = 0;
    // write may take fewer bytes than asked, so it repeats from the offset reached until every
    // byte is out.
    while (done < bytes.size()) {
        const ssize_t n = ::write(toServer_, bytes.constData() + done,
                                  static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            throw std::runtime_error("write to the server failed");
        done += n;
    }
}

std::optional<QByteArray> McpClient::readLine(int timeoutMs) {
    for (;;) {
        // One read can bring several lines; those after the first stay in pending_ for later
        // calls.
        const qsizetype nl = pending_.indexOf('\n');
        if (nl >= 0) {
            QByteArray line = pending_.left(nl);
            pending_.remove(0, nl + 1);
            return line;
        }
        pollfd p{fromServer_, POLLIN, 0};
        // A timeout and a poll error both give nullopt; the timeout restarts before each read.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        char buffer[65536];
        const ssize_t n = ::read(fromServer_, buffer, sizeof buffer);
        // On end of file or error, a partial line without its line feed stays in pending_.
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, n);
    }
}

QJsonObject McpClient::request(const QString& method, const QJsonObject& params) {
    // The response's id is not compared; the next line is taken as the answer.
    const int id = nextId_++;
    QJsonObject message{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                        {QStringLiteral("id"), id},
                        {QStringLiteral("method"), method}};
    // Empty params are left out of the message rather than sent as {}.
    if (!params.isEmpty())
        message.insert(QStringLiteral("params"), params);
    send(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    const auto line = readLine();
    // No line in time gives an empty object, as does a line that is not a JSON object.
    if (!line)
        return {};
    return QJsonDocument::fromJson(*line).object();
}

QJsonObject McpClient::callTool(const QString& name, const QJsonObject& arguments) {
    const QJsonObject response = request(
        QStringLiteral("tools/call"),
        {{QStringLiteral("name"), name}, {QStringLiteral("arguments"), arguments}});
    // A missing result, as in a JSON-RPC error response, returns the whole response so the caller
    // can read its error.
    const QJsonObject result = response.value(QStringLiteral("result")).toObject();
    if (result.isEmpty() || result.value(QStringLiteral("isError")).toBool())
        return response;
    // Only the first content item's text is parsed, e.g. a text of "[1,2]" becomes {"list":[1,2]}.
    const QString text = result.value(QStringLiteral("content"))
                             .toArray()
                             .first()
                             .toObject()
                             .value(QStringLiteral("text"))
                             .toString();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isArray())
        return QJsonObject{{QStringLiteral("list"), doc.array()}};
    // Search answers its hits with a note on how they were ranked.
    QJsonObject object = doc.object();
    // Copying results to list lets callers read search hits and plain arrays the same way; other
    // keys stay.
    if (object.contains(QStringLiteral("results")))
        object.insert(QStringLiteral("list"), object.value(QStringLiteral("results")));
    return object;
}

int McpClient::finish() {
    ::close(toServer_);
    toServer_ = -1;
    // pid_ becomes -1 so the destructor skips kill and wait.
    const int status = waitForExit(pid_);
    pid_ = -1;
    return status;
}

} // namespace mimora::test
