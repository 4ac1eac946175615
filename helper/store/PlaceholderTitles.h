#pragma once

#include <QString>
#include <QStringList>

namespace mimora::helper {

// Titles the chat apps and the importers leave behind when a conversation never got a
// name of its own; compared trimmed and in lower case.
inline const QStringList& placeholderTitles() {
    static const QStringList kTitles = {
        QString(), QStringLiteral("untitled"), QStringLiteral("new chat"),
        QStringLiteral("new conversation"), QStringLiteral("untitled conversation")};
    return kTitles;
}

inline bool isPlaceholderTitle(const QString& title) {
    return placeholderTitles().contains(title.trimmed().toLower());
}

} // namespace mimora::helper
