#include "commands/CommandLine.h"
#include "common/ValidUtf8.h"
#include "common/Paths.h"
#include "daemon/Daemon.h"
#include "platform/Profile.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace mimora;
using namespace mimora::helper;

namespace {

// `daemon [--status-interval-ms N] [--client-timeout-ms N] [--accessibility-probe-ms N]`:
// the intervals are for tests and tuning; the service runs with the defaults.
bool parseDaemonOptions(const QStringList& args, DaemonOptions& options) {
    for (qsizetype i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return false;
        bool ok = false;
        const int value = args[i + 1].toInt(&ok);
        if (!ok || value <= 0)
            return false;
        if (args[i] == QLatin1String("--status-interval-ms"))
            options.statusIntervalMs = value;
        else if (args[i] == QLatin1String("--client-timeout-ms"))
            options.clientTimeoutMs = value;
        else if (args[i] == QLatin1String("--accessibility-probe-ms"))
            options.windows.probeIntervalMs = value;
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Memories are private: every file and folder the helper makes is its owner's alone.
    ::umask(077);
    // SQLite's allocation statistics take a process-wide mutex around every allocation
    // (an import makes millions); nothing here reads them. Set before SQLite starts.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    Profile profile = currentLinuxProfile(self.canonicalPath());
    // An installed helper serves the memory it was installed beside, whoever starts it.
    if (const QString data = installedDataFolder(self.canonicalFilePath());
        !data.isEmpty() && data != profile.dataFolder) {
        const QProcessEnvironment sys = QProcessEnvironment::systemEnvironment();
        QMap<QString, QString> env;
        for (const QString& key : sys.keys())
            env.insert(key, sys.value(key));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QFileInfo(data).path());
        profile = linuxProfile(profile.home, profile.uid, env, self.canonicalPath());
    }

    if (args.value(0) == QLatin1String("daemon")) {
        DaemonOptions options;
        if (!parseDaemonOptions(args, options)) {
            std::fprintf(stderr,
                         "error: usage: daemon [--status-interval-ms N] [--client-timeout-ms N] "
                         "[--accessibility-probe-ms N]\n");
            return kExitUsage;
        }
        return runDaemon(profile, options);
    }

    const CommandResult result = runCommand(args, profile);
    const QByteArray out = validUtf8(result.out);
    const QByteArray err = validUtf8(result.err);
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);
    return result.exitCode;
}
