#include "ChatBrowser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <csignal>

namespace mimora::test {

namespace {

bool run(const QString& program, const QStringList& args, const QString& dir,
         QByteArray* output = nullptr, const QByteArray& input = {}) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(30000))
        return false;
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace

ChatSites::ChatSites() = default;

ChatSites::~ChatSites() {
    if (server_.state() != QProcess::NotRunning) {
        server_.kill();
        server_.waitForFinished(3000);
    }
}

QString ChatSites::start() {
    const QString d = dir_.path();
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return QStringLiteral("no openssl");
    // A certificate authority of the test's own, and the sites' certificate signed by it.
    writeFile(d + QStringLiteral("/site.ext"),
              "basicConstraints=CA:FALSE\n"
              "subjectAltName=DNS:chatgpt.com,DNS:claude.ai,DNS:gemini.google.com,"
              "DNS:www.perplexity.ai,DNS:perplexity.ai\n");
    const QStringList steps[] = {
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
         QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
         QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
         QStringLiteral("-subj"), QStringLiteral("/CN=Mimora test CA"), QStringLiteral("-addext"),
         QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
         QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"),
         QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem")},
        {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
         QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=chatgpt.com"),
         QStringLiteral("-keyout"), QStringLiteral("site.key"), QStringLiteral("-out"),
         QStringLiteral("site.csr")},
        {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
         QStringLiteral("site.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
         QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
         QStringLiteral("site.ext"), QStringLiteral("-out"), QStringLiteral("site.pem")},
    };
    for (const QStringList& step : steps)
        if (!run(openssl, step, d))
            return QStringLiteral("openssl could not make the test certificate");
    QByteArray pub;
    QByteArray der;
    QByteArray hash;
    if (!run(openssl, {QStringLiteral("x509"), QStringLiteral("-pubkey"), QStringLiteral("-noout"),
                       QStringLiteral("-in"), QStringLiteral("site.pem")}, d, &pub) ||
        !run(openssl, {QStringLiteral("pkey"), QStringLiteral("-pubin"), QStringLiteral("-outform"),
                       QStringLiteral("der")}, d, &der, pub))
        return QStringLiteral("openssl could not read the test key");
    spki_ = QString::fromLatin1(
        QCryptographicHash::hash(der, QCryptographicHash::Sha256).toBase64());

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString script = QStringLiteral(MIMORA_CHAT_SITE_SERVER);
    if (python.isEmpty() || script.isEmpty())
        return QStringLiteral("no python3 or no chat site server");
    QDir(d).mkpath(QStringLiteral("pages"));
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(python, {script, d + QStringLiteral("/site.pem"), d + QStringLiteral("/site.key"),
                           d + QStringLiteral("/pages")});
    if (!server_.waitForReadyRead(10000))
        return QStringLiteral("the chat site server did not start");
    port_ = server_.readLine().trimmed().toInt();
    return port_ > 0 ? QString() : QStringLiteral("the chat site server gave no port");
}

void ChatSites::addPage(const QString& address, const QByteArray& html) {
    const QUrl url(address);
    writeFile(dir_.path() + QStringLiteral("/pages/") + url.host() + url.path(), html);
}

int ChatSites::requests(const QString& address) const {
    const QUrl url(address);
    QFile log(dir_.path() + QStringLiteral("/pages/requests.log"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray wanted = (url.host() + url.path()).toUtf8();
    const QList<QByteArray> lines = log.readAll().split('\n');
    return static_cast<int>(std::count(lines.begin(), lines.end(), wanted));
}

QString ChatBrowser::name(Kind kind) {
    return kind == Kind::Chromium ? QStringLiteral("chromium") : QStringLiteral("firefox-esr");
}

ChatBrowser::ChatBrowser(Kind kind, const ChatSites& sites, const QProcessEnvironment& env,
                         const QString& address, bool exposeWebContent) {
    const QString program = QStandardPaths::findExecutable(name(kind));
    if (program.isEmpty()) {
        error_ = name(kind) + QStringLiteral(" is not installed (scripts/packages.sh installs it)");
        return;
    }
    const QString p = profile_.path();
    const QString proxy = QStringLiteral("127.0.0.1:%1").arg(sites.port());
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("HOME"), p);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), p + QStringLiteral("/config"));
    e.insert(QStringLiteral("XDG_CACHE_HOME"), p + QStringLiteral("/cache"));
    // A browser stopped by a signal leaves its singleton and shared-memory folders behind:
    // in the profile they go with it, instead of piling up in /tmp run after run.
    QDir(p).mkpath(QStringLiteral("tmp"));
    e.insert(QStringLiteral("TMPDIR"), p + QStringLiteral("/tmp"));
    QStringList args;
    if (kind == Kind::Chromium) {
        args = {QStringLiteral("--user-data-dir=") + p + QStringLiteral("/chromium"),
                QStringLiteral("--no-first-run"),
                QStringLiteral("--no-sandbox"), // tests may run as root
                QStringLiteral("--disable-gpu"),
                QStringLiteral("--disable-dev-shm-usage"),
                QStringLiteral("--password-store=basic"),
                QStringLiteral("--disable-sync"),
                QStringLiteral("--disable-component-update"),
                QStringLiteral("--disable-features=Translate,MediaRouter,OptimizationHints"),
                QStringLiteral("--proxy-server=http://") + proxy,
                // Only the proxy is ever looked up: nothing leaves the machine.
                QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
                QStringLiteral("--ignore-certificate-errors-spki-list=") + sites.serverKeyHash(),
                QStringLiteral("--window-size=1000,700")};
        if (exposeWebContent)
            args << QStringLiteral("--force-renderer-accessibility");
        args << address;
    } else {
        // A profile that trusts the test's certificate authority and goes through the proxy.
        QProcess certutil;
        certutil.start(QStringLiteral("certutil"),
                       {QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + p,
                        QStringLiteral("--empty-password")});
        certutil.waitForFinished(10000);
        certutil.start(QStringLiteral("certutil"),
                       {QStringLiteral("-A"), QStringLiteral("-n"), QStringLiteral("mimora-test"),
                        QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-i"),
                        sites.caCertificate(), QStringLiteral("-d"), QStringLiteral("sql:") + p});
        if (!certutil.waitForFinished(10000) || certutil.exitCode() != 0) {
            error_ = QStringLiteral("certutil (libnss3-tools) could not trust the test CA");
            return;
        }
        QByteArray prefs;
        const auto pref = [&](const char* key, const QByteArray& value) {
            prefs += QByteArray("user_pref(\"") + key + "\", " + value + ");\n";
        };
        pref("network.proxy.type", "1");
        pref("network.proxy.ssl", "\"127.0.0.1\"");
        pref("network.proxy.ssl_port", QByteArray::number(sites.port()));
        pref("network.proxy.http", "\"127.0.0.1\"");
        pref("network.proxy.http_port", QByteArray::number(sites.port()));
        pref("network.proxy.no_proxies_on", "\"\"");
        pref("network.proxy.allow_hijacking_localhost", "true");
        pref("network.captive-portal-service.enabled", "false");
        pref("network.connectivity-service.enabled", "false");
        pref("network.trr.mode", "5");
        pref("browser.shell.checkDefaultBrowser", "false");
        pref("browser.startup.homepage_override.mstone", "\"ignore\"");
        pref("browser.aboutwelcome.enabled", "false");
        pref("datareporting.policy.dataSubmissionEnabled", "false");
        pref("toolkit.telemetry.reportingpolicy.firstRun", "false");
        pref("app.update.enabled", "false");
        pref("extensions.update.enabled", "false");
        pref("browser.safebrowsing.update.enabled", "false");
        pref("browser.tabs.warnOnClose", "false");
        pref("accessibility.force_disabled", "0");
        QFile f(p + QStringLiteral("/user.js"));
        if (f.open(QIODevice::WriteOnly))
            f.write(prefs);
        f.close();
        args = {QStringLiteral("--profile"), p, QStringLiteral("--no-remote"),
                QStringLiteral("--new-instance"), QStringLiteral("--width=1000"),
                QStringLiteral("--height=700"), address};
    }
    process_.setProcessEnvironment(e);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(p + QStringLiteral("/browser.log"));
    // Beside other desktops starting on a busy machine, a browser sometimes ends at once,
    // refused by the display ("cannot open display"): it is started again then, as a person
    // would, until it has asked for the page.
    for (int tries = 1;; ++tries) {
        process_.start(program, args);
        if (!process_.waitForStarted(10000)) {
            error_ = name(kind) + QStringLiteral(" did not start");
            return;
        }
        QElapsedTimer waited;
        waited.start();
        bool ended = false;
        while (!sites.requested(address) && !ended && waited.elapsed() < 120000)
            ended = process_.waitForFinished(100);
        if (sites.requested(address))
            return;
        if (!ended) {
            error_ = name(kind) + QStringLiteral(" did not ask for the page: ") + diagnosis();
            return;
        }
        if (tries == 3) {
            error_ = name(kind) + QStringLiteral(" ended each time: ") + diagnosis();
            return;
        }
    }
}

QString ChatBrowser::diagnosis() {
    const bool running = process_.state() != QProcess::NotRunning && !process_.waitForFinished(0);
    QString said = running ? QStringLiteral("the browser runs")
                           : QStringLiteral("the browser ended (exit %1)").arg(process_.exitCode());
    QFile output(profile_.path() + QStringLiteral("/browser.log"));
    if (output.open(QIODevice::ReadOnly))
        said += QStringLiteral("; its last output:\n") + QString::fromLocal8Bit(output.readAll().right(3000));
    return said;
}

ChatBrowser::~ChatBrowser() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000))
        process_.kill();
    process_.waitForFinished(3000);
}

} // namespace mimora::test
