#include "capture/ChatTurns.h"

#include "sources/SourceText.h"

#include <QCryptographicHash>

namespace mimora::helper::capture {

namespace {

QByteArray digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(24);
}

// The words of a reply without the inline Markdown marks a page shows raw while their
// closing mark has not streamed in yet (and drops once it has), white space collapsed.
std::string wordsOf(const std::string& text) {
    std::string bare;
    bare.reserve(text.size());
    for (const char c : text)
        if (c != '*' && c != '_' && c != '`' && c != '~')
            bare.push_back(c);
    return sources::collapsedSpace(bare);
}

} // namespace

std::vector<Turn> turnsOf(const std::vector<PageItem>& items) {
    std::vector<Turn> turns;
    std::string role;
    std::string text;
    const auto close = [&] {
        if (!role.empty() && !text.empty())
            turns.push_back({role, text});
        text.clear();
    };
    for (const PageItem& item : items) {
        if (item.kind == PageItem::Kind::Speaker) {
            close();
            role = item.value;
        } else if (!role.empty() && !item.value.empty()) {
            if (!text.empty())
                text += '\n';
            text += item.value;
        }
    }
    close();
    return turns;
}

std::string turnSourceId(const Turn& turn, int occurrence) {
    const QByteArray key = QByteArray::fromStdString(turn.role) + '\n' +
                           QByteArray::fromStdString(turn.text);
    std::string id = "ax:" + digest(key).toStdString();
    if (occurrence > 0)
        id += "#" + std::to_string(occurrence);
    return id;
}

std::string conversationIdFromFirstTurn(const QString& appName, const std::vector<Turn>& turns) {
    if (turns.empty())
        return {};
    const Turn& first = turns.front();
    return "ax-" + digest(appName.toUtf8() + '\n' + QByteArray::fromStdString(first.role) + '\n' +
                          QByteArray::fromStdString(first.text))
                       .toStdString();
}

std::vector<Turn> settledTurns(const std::vector<Turn>& now, const std::vector<Turn>& before) {
    if (now.empty())
        return {};
    std::vector<Turn> settled(now.begin(), now.end() - 1);
    const Turn& last = now.back();
    // What the user sent is whole at once; only replies stream in.
    if (last.role == "user" || (!before.empty() && before.back() == last))
        settled.push_back(last);
    return settled;
}

bool replyGrew(const Turn& before, const Turn& now) {
    if (before.role != now.role || before.text == now.text)
        return false;
    const std::string was = wordsOf(before.text);
    const std::string is = wordsOf(now.text);
    return !was.empty() && is.size() >= was.size() && is.compare(0, was.size(), was) == 0;
}

} // namespace mimora::helper::capture
