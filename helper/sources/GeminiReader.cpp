/*
 * Turns Gemini activity entries into turns and then into conversations. read parses one entry with
 * a reused parser and keeps its title, time, conversation link, the first answer's HTML as text
 * and any attached file names. Only entries titled "Prompted" become turns. groupGeminiTurns sorts
 * the turns by time and gives each one to a conversation by its conversation id, or, when it has
 * none, to a run of id-less turns split at gaps longer than kGeminiGapSeconds. Each turn adds a
 * user message and, when answered, an assistant message.
 */
#include "sources/GeminiReader.h"

#include "sources/HtmlText.h"
#include "sources/JsonBytes.h"
#include "sources/SourceText.h"

#include <algorithm>
#include <map>

namespace mimora::helper::sources {

namespace {

using simdjson::ondemand::json_type;
using simdjson::ondemand::value;

// The conversation id of a link such as https://gemini.google.com/app/c/<id> or
// https://gemini.google.com/app/<id>.
std::string conversationIdOf(std::string_view url) {
    constexpr std::string_view kApp = "gemini.google.com/app/";
    // The marker is searched anywhere in the link, so the scheme and host in front of it do not
    // matter.
    const std::size_t at = url.find(kApp);
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(at + kApp.size());
    if (rest.substr(0, 2) == "c/")
        rest.remove_prefix(2);
    // The id stops at the first '/', '?' or '#', so ".../app/c/abc123?hl=en" gives "abc123". A
    // link with nothing after the marker gives an empty id.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    return std::string(rest);
}

Message turnMessage(const GeminiTurn& t, bool prompt) {
    Message m;
    // Ids are the turn's time text plus a suffix, so a turn's prompt and answer get different ids
    // that repeat across exports.
    m.sourceId = t.time + (prompt ? "/prompt" : "/answer");
    m.role = prompt ? "user" : "assistant";
    m.text = prompt ? t.prompt : t.answer;
    m.createdAt = t.at;
    return m;
}

// The title comes from the first turn's prompt, and both times start at that turn.
Conversation startConversation(std::string id, const GeminiTurn& first) {
    Conversation c;
    c.source = "gemini";
    c.sourceId = std::move(id);
    c.title = titleFromText(first.prompt);
    c.startedAt = first.at;
    c.updatedAt = first.at;
    return c;
}

// An empty answer adds no assistant message. Because turns arrive sorted, the max keeps updatedAt
// at the latest turn.
void addTurn(Conversation& c, const GeminiTurn& t) {
    c.messages.push_back(turnMessage(t, true));
    if (!t.answer.empty())
        c.messages.push_back(turnMessage(t, false));
    c.updatedAt = std::max(c.updatedAt, t.at);
}

} // namespace

GeminiReader::Outcome GeminiReader::read(std::string& json) {
    Outcome outcome;
    try {
        auto doc = parser_.iterate(paddedView(json));
        GeminiTurn t;
        std::string_view title;
        std::string files;
        bool answered = false;
        // An entry's fields may come in any order.
        for (auto field : doc.get_object()) {
            const std::string_view key = field.unescaped_key();
            value v = field.value();
            const json_type type = v.type();
            if (key == "title") {
                title = textOf(v);
            } else if (key == "time") {
                t.time = textOf(v);
            } else if (key == "titleUrl") {
                // A titleUrl or subtitle link is used only while no id is set, so whichever comes
                // first in the entry wins.
                if (t.conversationId.empty())
                    t.conversationId = conversationIdOf(textOf(v));
            } else if (key == "safeHtmlItem" && type == json_type::array) {
                // Several items are drafts of one answer; the first is the one shown.
                for (value item : v.get_array()) {
                    // Items are taken in order until one yields an html field; items without one
                    // are passed over.
                    if (answered || item.type() != json_type::object)
                        continue;
                    for (auto f : item.get_object())
                        if (f.unescaped_key().value() == "html") {
                            t.answer = htmlToText(textOf(f.value()));
                            answered = true;
                        }
                }
            } else if (key == "subtitles" && type == json_type::array) {
                for (value s : v.get_array()) {
                    if (s.type() != json_type::object)
                        continue;
                    for (auto f : s.get_object())
                        if (f.unescaped_key().value() == "url" && t.conversationId.empty())
                            t.conversationId = conversationIdOf(textOf(f.value()));
                }
            } else if ((key == "attachedFiles" || key == "imageFile") ) {
                if (type == json_type::string) {
                    appendParagraph(files, "[file: " + std::string(textOf(v)) + "]");
                } else if (type == json_type::array) {
                    for (value f : v.get_array())
                        if (f.type() == json_type::string)
                            appendParagraph(files, "[file: " + std::string(textOf(f)) + "]");
                }
            }
        }
        constexpr std::string_view kPrompted = "Prompted ";
        // An entry whose title is neither "Prompted" nor starts with "Prompted " returns with no
        // turn and no problem.
        if (title.substr(0, kPrompted.size()) != kPrompted && title != "Prompted")
            return outcome; // not dialogue
        // A prompted entry with a time that cannot be parsed is reported rather than dated 0.
        const auto at = parseIsoTime(t.time);
        if (!at) {
            outcome.problem = "activity entry without a readable time";
            return outcome;
        }
        t.at = *at;
        // The prompt is the trimmed title after "Prompted ", with the file notes appended as a
        // further paragraph.
        t.prompt = trimmed(title.size() > kPrompted.size() ? title.substr(kPrompted.size())
                                                           : std::string_view());
        appendParagraph(t.prompt, files);
        // A bare "Prompted" with no files attached still gets prompt text, so the user message is
        // never empty.
        if (t.prompt.empty())
            t.prompt = "[image]";
        outcome.turn = std::move(t);
    } catch (const simdjson::simdjson_error& e) {
        // Any parse error, even one after some fields were read, gives no turn.
        outcome.problem = std::string("unreadable JSON (") + e.what() + ")";
    }
    return outcome;
}

std::vector<Conversation> groupGeminiTurns(std::vector<GeminiTurn> turns) {
    // The stable sort keeps turns with equal times in their input order.
    std::stable_sort(turns.begin(), turns.end(),
                     [](const GeminiTurn& a, const GeminiTurn& b) { return a.at < b.at; });
    std::vector<Conversation> out;
    std::map<std::string, std::size_t> byId;
    std::optional<std::size_t> open; // the gap-split conversation being filled
    std::int64_t lastAt = 0;
    for (const GeminiTurn& t : turns) {
        if (!t.conversationId.empty()) {
            auto it = byId.find(t.conversationId);
            // Since turns are sorted, the turn that opens a conversation is its earliest.
            if (it == byId.end()) {
                it = byId.emplace(t.conversationId, out.size()).first;
                out.push_back(startConversation(t.conversationId, t));
            }
            addTurn(out[it->second], t);
            continue;
        }
        // Take id-less turns at 0, 1800 and 3601. The first two share a run because a gap of 1800
        // is not above the limit, while 3601 starts a new one. Turns with an id do not move
        // lastAt.
        if (!open || t.at - lastAt > kGeminiGapSeconds) {
            // Named after its first turn, which later exports of the same history repeat.
            open = out.size();
            out.push_back(startConversation("session-" + t.time, t));
        }
        addTurn(out[*open], t);
        lastAt = t.at;
    }
    return out;
}

} // namespace mimora::helper::sources
