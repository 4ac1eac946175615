/*
 * Runs back-end commands by one of two routes. A `ui` query named in the fast-path table is first
 * asked over the helper socket and its answer turned into text by the entry's key rules. Anything
 * else, or a fast path that gets no fitting answer, is resolved to the installed helper or else
 * the script through the interpreter and run as a child process. runBackend blocks its caller;
 * runBackendJob runs on a utility worker and posts the outcome back to the main thread. All paths
 * come from the Profile, and the socket client is built once from its socket settings.
 */
#include "BackendRunner.h"

#include "ProcessRunner.h"
#include "platform/Dispatcher.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>
#include <unistd.h>

namespace mimora {

namespace {

// Each row is query, socket command, result key; only `pins` sends a differently named command,
// `pins-list`. The table is built once, on first use.
const std::vector<FastPathEntry>& fastPathTable() {
    static const std::vector<FastPathEntry> table = {
        {QStringLiteral("session-count"), QStringLiteral("session-count"), QStringLiteral("count")},
        {QStringLiteral("session-count-total"), QStringLiteral("session-count-total"), QStringLiteral("count")},
        {QStringLiteral("last-indexed"), QStringLiteral("last-indexed"), QStringLiteral("label")},
        {QStringLiteral("apps-with-history"), QStringLiteral("apps-with-history"), QStringLiteral("apps")},
        {QStringLiteral("pins"), QStringLiteral("pins-list"), QStringLiteral("pins")},
        {QStringLiteral("session-overrides"), QStringLiteral("session-overrides"), QStringLiteral("overrides")},
        {QStringLiteral("obsidian-export-mode"), QStringLiteral("obsidian-export-mode"), QStringLiteral("mode")},
        {QStringLiteral("obsidian-transcript-mode"), QStringLiteral("obsidian-transcript-mode"), QStringLiteral("mode")},
        {QStringLiteral("obsidian-title-upgrade-count"), QStringLiteral("obsidian-title-upgrade-count"),
         QStringLiteral("count")},
    };
    return table;
}

// Needs a regular file with the executable bit; an executable directory fails.
bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// A JSON number's standard text: integers in decimal, other numbers in their shortest
// round-trip form.
QString numberText(const QJsonValue& v) {
    // A number parsed as an integer prints in decimal; any other prints in shortest round-trip
    // form, so 2.5 gives "2.5".
    if (v.toVariant().typeId() == QMetaType::LongLong)
        return QString::number(v.toInteger());
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Queries outside the table give null and go straight to the process route.
const FastPathEntry* findFastPathEntry(const QString& query) {
    for (const FastPathEntry& entry : fastPathTable()) {
        if (entry.query == query)
            return &entry;
    }
    return nullptr;
}

std::optional<QString> fastPathText(const FastPathEntry& entry, const QJsonObject& result) {
    const QJsonValue value = result.value(entry.resultKey);
    const bool isInteger = value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
    // A `count` that is an integer gives its decimal text, so 42 gives "42". A fractional number
    // is accepted for every count except the title-upgrade count, which then gives none; a
    // non-number always gives none.
    if (entry.resultKey == QLatin1String("count")) {
        if (isInteger)
            return QString::number(value.toInteger());
        if (entry.query == QLatin1String("obsidian-title-upgrade-count") || !value.isDouble())
            return std::nullopt;
        return numberText(value);
    }
    if (entry.resultKey == QLatin1String("label") || entry.resultKey == QLatin1String("mode")) {
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    }
    // The remaining keys (`apps`, `pins`, `overrides`) need arrays, and `apps` also needs every
    // element to be a string. The answer is the array's compact JSON text, such as ["a","b"].
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    if (entry.resultKey == QLatin1String("apps")) {
        for (const QJsonValue& element : array) {
            if (!element.isString())
                return std::nullopt;
        }
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

BackendRunner::BackendRunner(const Profile& profile, Dispatcher& dispatcher)
    : profile_(profile), dispatcher_(dispatcher), socket_(profile.helperSocket, profile.helperSocketMaxBytes) {}

// Needs at least `ui` and a query; later arguments are ignored here. A socket error or an unfit
// value gives none, so runBackend falls through to a child process.
std::optional<QString> BackendRunner::socketFastPath(const QStringList& arguments) const {
    if (arguments.size() < 2 || arguments[0] != QLatin1String("ui"))
        return std::nullopt;
    const FastPathEntry* entry = findFastPathEntry(arguments[1]);
    if (!entry)
        return std::nullopt;

    const SocketResult<QJsonObject> reply = socket_.ask(entry->command);
    if (const auto* result = std::get_if<QJsonObject>(&reply))
        return fastPathText(*entry, *result);
    return std::nullopt;
}

// With no receipt tool, an executable interpreter decides; otherwise the tool's trimmed output for
// the package id must be non-empty.
bool commandLineToolsPresent(const Profile& profile) {
    if (profile.receiptTool.isEmpty())
        return isExecutableFile(profile.python3);
    return !runProcess(profile.receiptTool,
                       {QStringLiteral("--pkg-info"), QStringLiteral("com.apple.pkg.CLTools_Executables")})
                .trimmed()
                .isEmpty();
}

// The helper wins whenever it is executable; the script route also needs the script file and the
// tools, and passes the script path before the arguments.
std::optional<std::pair<QString, QStringList>> backendCommand(const Profile& profile, const QStringList& arguments) {
    if (isExecutableFile(profile.helperExecutable))
        return std::make_pair(profile.helperExecutable, arguments);
    if (!QFileInfo::exists(profile.backendScript) || !commandLineToolsPresent(profile))
        return std::nullopt;
    return std::make_pair(profile.python3, QStringList{profile.backendScript} + arguments);
}

bool BackendRunner::commandLineToolsPresent() const { return mimora::commandLineToolsPresent(profile_); }

// A fast-path answer is returned as it is; with no runnable command the result is the empty text.
QString BackendRunner::runBackend(const QStringList& arguments) const {
    if (auto text = socketFastPath(arguments))
        return *text;
    const auto command = backendCommand(profile_, arguments);
    if (!command)
        return {};
    return runProcess(command->first, command->second);
}

void BackendRunner::runBackendJob(const QStringList& arguments, QPointer<QObject> owner,
                                  std::function<void(bool)> completion) const {
    // The job may outlive this runner (and its owner): it keeps its own copies.
    Dispatcher* dispatcher = &dispatcher_;
    // The owner is checked once, on the worker, before the command starts; the completion always
    // runs through the dispatcher on the main thread. A process that gives no status counts as
    // failure, as does any status other than 0.
    dispatcher_.global(Qos::utility, [profile = profile_, dispatcher, arguments, owner,
                                      completion = std::move(completion)] {
        const auto report = [dispatcher, completion](bool ok) {
            dispatcher->main([completion, ok] { completion(ok); });
        };
        if (!owner)
            return report(false);
        const auto command = backendCommand(profile, arguments);
        if (!command)
            return report(false);
        const std::optional<int> status = runProcessForStatus(command->first, command->second);
        report(status == 0);
    });
}

} // namespace mimora
