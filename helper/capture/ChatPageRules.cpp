#include "capture/ChatPageRules.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace mimora::helper::capture {

namespace {

struct Site {
    const char* host;
    const char* appName;
    const char* source;
};

constexpr Site kSites[] = {
    {"claude.ai", "Claude", "claude"},
    {"chatgpt.com", "ChatGPT", "chatgpt"},
    {"chat.openai.com", "ChatGPT", "chatgpt"},
    {"gemini.google.com", "Gemini", "gemini"},
    {"perplexity.ai", "Perplexity", "perplexity"},
};

// The path segment after `marker`, when the path has that form.
QString segmentAfter(const QStringList& parts, const QString& marker) {
    const qsizetype at = parts.indexOf(marker);
    return at >= 0 && at + 1 < parts.size() ? parts.at(at + 1) : QString();
}

QString conversationIdIn(const QString& source, const QStringList& parts) {
    if (source == QLatin1String("claude"))
        return parts.size() >= 2 && parts.at(0) == QLatin1String("chat") ? parts.at(1) : QString();
    if (source == QLatin1String("chatgpt")) // /c/<id>, also inside a custom GPT: /g/<gpt>/c/<id>
        return segmentAfter(parts, QStringLiteral("c"));
    if (source == QLatin1String("gemini")) { // /app/<id>, /app/c/<id>, /u/1/app/<id>
        QString id = segmentAfter(parts, QStringLiteral("app"));
        if (id == QLatin1String("c"))
            id = segmentAfter(parts, QStringLiteral("c"));
        return id;
    }
    return parts.size() >= 2 && parts.at(0) == QLatin1String("search") ? parts.at(1) : QString();
}

bool idLooksSound(const QString& id) {
    if (id.isEmpty() || id.size() > 128)
        return false;
    for (const QChar c : id)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') &&
            c != QLatin1Char('_'))
            return false;
    return true;
}

QString normalisedLabel(QString label) {
    label = label.simplified().toLower();
    while (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    if (label.endsWith(QLatin1String(" said")))
        label.chop(5);
    return label.trimmed();
}

} // namespace

std::vector<ChatService> chatSiteServices() {
    std::vector<ChatService> out;
    for (const Site& site : kSites) {
        const QString name = QString::fromLatin1(site.appName);
        if (std::none_of(out.begin(), out.end(),
                         [&](const ChatService& s) { return s.appName == name; }))
            out.push_back({name, site.source});
    }
    return out;
}

std::optional<ChatAddress> chatAddressOf(const QString& address) {
    QString text = address.trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char(' ')))
        return std::nullopt;
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty() ||
        (url.port() != -1 && url.port() != 443))
        return std::nullopt;
    QString host = url.host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    for (const Site& site : kSites) {
        if (host != QLatin1String(site.host))
            continue;
        ChatAddress found{{QLatin1String(site.appName), site.source}, {}};
        const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString id = conversationIdIn(QLatin1String(site.source), parts);
        if (idLooksSound(id))
            found.conversationId = id;
        return found;
    }
    return std::nullopt;
}

std::optional<ChatProgram> chatProgramOf(const QString& executableName) {
    static const QStringList browsers = {
        QStringLiteral("firefox"),       QStringLiteral("firefox-esr"),
        QStringLiteral("firefox-bin"),   QStringLiteral("chromium"),
        QStringLiteral("chromium-browser"), QStringLiteral("chrome"),
        QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
    };
    if (browsers.contains(executableName))
        return ChatProgram{ChatProgram::Kind::Browser, std::nullopt};
    if (executableName == QLatin1String("claude-desktop"))
        return ChatProgram{ChatProgram::Kind::DesktopApp,
                           ChatService{QStringLiteral("Claude"), "claude"}};
    if (executableName == QLatin1String("chatgpt"))
        return ChatProgram{ChatProgram::Kind::DesktopApp,
                           ChatService{QStringLiteral("ChatGPT"), "chatgpt"}};
    return std::nullopt;
}

bool isPrivateWindowTitle(const QString& title) {
    // Firefox: "… — Mozilla Firefox Private Browsing"; Chromium and Chrome: "… (Incognito)".
    return title.contains(QLatin1String("Private Browsing"), Qt::CaseInsensitive) ||
           title.contains(QLatin1String("(Incognito)"), Qt::CaseInsensitive) ||
           title.contains(QLatin1String("(Private)"), Qt::CaseInsensitive);
}

std::optional<std::string> speakerOfLabel(const QString& label) {
    const QString l = normalisedLabel(label);
    if (l == QLatin1String("you") || l == QLatin1String("user") || l == QLatin1String("human"))
        return std::string("user");
    for (const char* name :
         {"claude", "chatgpt", "gemini", "perplexity", "assistant", "answer"})
        if (l == QLatin1String(name))
            return std::string("assistant");
    return std::nullopt;
}

} // namespace mimora::helper::capture
