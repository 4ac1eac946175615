#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace mimora::test {

// The chat sites served on loopback over TLS with a certificate made for the test: a
// proxy that answers `CONNECT <site>:443` with the pages written by `addPage`, and refuses
// everything else.
class ChatSites {
public:
    ChatSites();
    ~ChatSites();
    // Empty when all went well, else what is missing.
    QString start();
    // `address` as "https://chatgpt.com/c/abc"; the page is served from now on.
    void addPage(const QString& address, const QByteArray& html);
    // Whether a browser has asked for `address`; how many times.
    bool requested(const QString& address) const { return requests(address) > 0; }
    int requests(const QString& address) const;

    int port() const { return port_; }
    QString caCertificate() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    // base64 SHA-256 of the server key, the form Chromium's spki list takes.
    QString serverKeyHash() const { return spki_; }

private:
    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
    QString spki_;
};

// A real browser of Debian's (chromium or firefox-esr) in a profile of its own, pointed at
// the chat sites, showing one page.
class ChatBrowser {
public:
    enum class Kind { Chromium, Firefox };
    // `exposeWebContent`: Chromium started with the flag that makes it expose pages to
    // assistive technologies; without it, pages stay empty on the bus.
    ChatBrowser(Kind kind, const ChatSites& sites, const QProcessEnvironment& env,
                const QString& address, bool exposeWebContent = true);
    ~ChatBrowser();
    // Empty when the browser started, else why not.
    QString error() const { return error_; }
    // For a failure's message: whether the browser still runs, and the end of its output.
    QString diagnosis();

    static QString name(Kind kind);

private:
    QTemporaryDir profile_;
    QProcess process_;
    QString error_;
};

} // namespace mimora::test
