/*
 * Turns one ChatGPT conversation object into the thread the user saw, reading it in one pass with
 * simdjson's on-demand parser. Every node of the mapping is stored in a hash map keyed by its id,
 * with its message parsed into a vector and referenced by index. Once the whole object is read, a
 * tip is chosen (current_node, or else the newest leaf), parent links are followed to the root,
 * and the path is reversed. visibleMessage filters and shapes each message on the path. Title,
 * model and timestamps are then filled, and any simdjson error becomes the outcome's problem text.
 */
#include "sources/ChatGptReader.h"

#include "sources/JsonBytes.h"
#include "sources/SourceText.h"

#include <unordered_map>
#include <unordered_set>

namespace mimora::helper::sources {

namespace {

using simdjson::ondemand::json_type;
using simdjson::ondemand::object;
using simdjson::ondemand::value;

struct NodeMessage {
    std::string id;
    std::string role;
    std::string contentType;
    // The default means a message without a recipient counts as addressed to the user.
    std::string recipient = "all";
    std::string language;
    std::string text;  // content.text
    std::string parts; // content.parts, joined
    std::string model;
    std::optional<std::int64_t> createdAt;
    bool hidden = false;
};

struct Node {
    // This is empty at the root. The message field is the position in the messages vector, or -1
    // when the node has no message.
    std::string_view parent;
    int message = -1; // index into the messages read
};

std::string imageNote(std::string_view pointer) {
    for (const std::string_view scheme : {"file-service://", "sediment://"})
        if (pointer.substr(0, scheme.size()) == scheme)
            pointer.remove_prefix(scheme.size());
    return "[image: " + std::string(pointer.empty() ? "unnamed" : pointer) + "]";
}

void readPart(value part, std::string& out) {
    const json_type type = part.type();
    if (type == json_type::string) {
        appendParagraph(out, textOf(part));
        return;
    }
    if (type != json_type::object)
        return;
    std::string_view kind, text, pointer;
    for (auto field : part.get_object()) {
        const std::string_view key = field.unescaped_key();
        if (key == "content_type")
            kind = textOf(field.value());
        else if (key == "text")
            text = textOf(field.value());
        else if (key == "asset_pointer")
            pointer = textOf(field.value());
    }
    // Object parts count only as image pointers, audio transcriptions, or untyped objects that
    // have text; any other kind is dropped.
    if (kind == "image_asset_pointer")
        appendParagraph(out, imageNote(pointer));
    else if (kind == "audio_transcription" || (kind.empty() && !text.empty()))
        appendParagraph(out, text);
}

void readContent(value content, NodeMessage& m) {
    for (auto field : content.get_object()) {
        const std::string_view key = field.unescaped_key();
        value v = field.value();
        if (key == "content_type") {
            m.contentType = textOf(v);
        } else if (key == "text") {
            m.text = textOf(v);
        } else if (key == "language") {
            m.language = textOf(v);
        } else if (key == "parts" && v.type() == json_type::array) {
            for (value part : v.get_array())
                readPart(part, m.parts);
        }
    }
}

void readMetadata(value metadata, NodeMessage& m) {
    for (auto field : metadata.get_object()) {
        const std::string_view key = field.unescaped_key();
        value v = field.value();
        // Either flag set to true hides the message. A value that is not a boolean leaves it
        // visible.
        if (key == "is_user_system_message" || key == "is_visually_hidden_from_conversation") {
            bool flag = false;
            if (v.get_bool().get(flag) == simdjson::SUCCESS && flag)
                m.hidden = true;
        } else if (key == "model_slug") {
            m.model = textOf(v);
        }
    }
}

NodeMessage readMessage(value message) {
    NodeMessage m;
    for (auto field : message.get_object()) {
        const std::string_view key = field.unescaped_key();
        value v = field.value();
        const json_type type = v.type();
        if (key == "id") {
            m.id = textOf(v);
        } else if (key == "author" && type == json_type::object) {
            for (auto a : v.get_object())
                if (a.unescaped_key().value() == "role")
                    m.role = textOf(a.value());
        } else if (key == "create_time") {
            m.createdAt = wholeNumber(v);
        } else if (key == "content" && type == json_type::object) {
            readContent(v, m);
        } else if (key == "metadata" && type == json_type::object) {
            readMetadata(v, m);
        } else if (key == "recipient") {
            m.recipient = textOf(v);
        }
    }
    return m;
}

// The message as the user saw it, or none for what the visible thread leaves out.
std::optional<Message> visibleMessage(const NodeMessage& m, std::string_view nodeId) {
    // Hidden and system messages are dropped whatever their content type.
    if (m.hidden || m.role == "system")
        return std::nullopt;
    Message out;
    out.sourceId = m.id.empty() ? std::string(nodeId) : m.id;
    out.createdAt = m.createdAt;
    const std::string_view type = m.contentType;
    if (type == "text" || type == "multimodal_text") {
        if (m.role != "user" && m.role != "assistant")
            return std::nullopt; // tool chatter: browsing results, plugin payloads
        if (m.role == "assistant" && m.recipient != "all")
            return std::nullopt; // a call to a tool, not an answer
        out.role = m.role;
        out.text = m.role == "assistant" ? withoutCitationMarkers(m.parts) : m.parts;
    } else if (type == "code") {
        if (m.role != "assistant" || (m.recipient != "all" && m.recipient != "python"))
            return std::nullopt;
        out.role = "assistant";
        std::string_view language = m.language;
        // A language of "unknown" gives a bare fence. For example, language python with text
        // print(1) becomes ```python, print(1) and ``` on three lines.
        if (language == "unknown")
            language = {};
        const std::string_view code = trimmed(m.text);
        if (!code.empty())
            out.text = "```" + std::string(language) + "\n" + std::string(code) + "\n```";
    } else if (type == "execution_output") {
        out.role = "tool";
        out.text = trimmed(m.text);
    } else {
        return std::nullopt; // reasoning, browsing displays, context the user set
    }
    // Text that trims to empty drops the message, so empty code blocks and outputs never appear.
    if (trimmed(out.text).empty())
        return std::nullopt;
    return out;
}

} // namespace

ReadOutcome ChatGptReader::read(std::string& json) {
    ReadOutcome outcome;
    try {
        auto doc = parser_.iterate(paddedView(json));
        object conversation = doc.get_object();
        std::string id, conversationId, title, currentNode, model;
        std::optional<std::int64_t> created, updated;
        std::vector<NodeMessage> messages;
        // Nodes are keyed by views of their ids, and order keeps mapping order, which decides ties
        // between leaves.
        std::unordered_map<std::string_view, Node> nodes;
        std::vector<std::string_view> order;
        bool sawMapping = false;
        for (auto field : conversation) {
            const std::string_view key = field.unescaped_key();
            value v = field.value();
            if (key == "id") {
                id = textOf(v);
            } else if (key == "conversation_id") {
                conversationId = textOf(v);
            } else if (key == "title") {
                title = textOf(v);
            } else if (key == "create_time") {
                created = wholeNumber(v);
            } else if (key == "update_time") {
                updated = wholeNumber(v);
            } else if (key == "current_node") {
                currentNode = textOf(v);
            } else if (key == "default_model_slug") {
                model = textOf(v);
            } else if (key == "mapping" && v.type() == json_type::object) {
                sawMapping = true;
                for (auto entry : v.get_object()) {
                    const std::string_view nodeId = entry.unescaped_key();
                    Node node;
                    value body = entry.value();
                    // A node whose body is not an object is left out of nodes altogether.
                    if (body.type() != json_type::object)
                        continue;
                    for (auto nf : body.get_object()) {
                        const std::string_view nk = nf.unescaped_key();
                        value nv = nf.value();
                        if (nk == "parent") {
                            node.parent = textOf(nv);
                        } else if (nk == "message" && nv.type() == json_type::object) {
                            messages.push_back(readMessage(nv));
                            node.message = static_cast<int>(messages.size() - 1);
                        }
                    }
                    // A repeated node id keeps its first entry. The later body's message stays in
                    // messages, but no node points to it.
                    if (nodes.emplace(nodeId, node).second)
                        order.push_back(nodeId);
                }
            }
        }
        if (!sawMapping) {
            outcome.problem = "not a ChatGPT conversation (no mapping)";
            return outcome;
        }
        Conversation c;
        c.source = "chatgpt";
        // conversation_id takes precedence over id.
        c.sourceId = !conversationId.empty() ? conversationId : id;
        if (c.sourceId.empty()) {
            outcome.problem = "conversation without an id";
            return outcome;
        }

        // The thread ends at current_node; an export without it ends at the newest leaf.
        std::string_view tip = currentNode;
        // A missing or unknown current_node falls back to a leaf, meaning a node that no node
        // names as its parent.
        if (!nodes.count(tip)) {
            std::unordered_set<std::string_view> parents;
            for (const auto& [nodeId, node] : nodes)
                parents.insert(node.parent);
            std::int64_t newest = INT64_MIN;
            tip = {};
            for (const std::string_view nodeId : order) {
                if (parents.count(nodeId))
                    continue;
                const Node& node = nodes[nodeId];
                // A leaf without a message or time counts as INT64_MIN + 1, and >= lets later
                // leaves in mapping order win ties: leaves timed 100, 200 and 200 pick the third.
                const std::int64_t at = node.message >= 0
                                            ? messages[static_cast<std::size_t>(node.message)]
                                                  .createdAt.value_or(INT64_MIN + 1)
                                            : INT64_MIN + 1;
                if (tip.empty() || at >= newest) {
                    tip = nodeId;
                    newest = at;
                }
            }
        }
        std::vector<std::string_view> thread;
        // The size bound stops a walk on a parent cycle after at most nodes.size() + 1 steps; an
        // unknown parent id ends the walk.
        for (std::string_view at = tip; !at.empty() && thread.size() <= nodes.size();) {
            const auto it = nodes.find(at);
            if (it == nodes.end())
                break;
            thread.push_back(at);
            at = it->second.parent;
        }
        // The walk ran from tip to root, so reading it backwards gives the thread from its first
        // message.
        for (auto it = thread.rbegin(); it != thread.rend(); ++it) {
            const Node& node = nodes[*it];
            if (node.message < 0)
                continue;
            const NodeMessage& m = messages[static_cast<std::size_t>(node.message)];
            if (auto visible = visibleMessage(m, *it)) {
                // default_model_slug takes precedence; otherwise the first visible assistant
                // message's model_slug is used.
                if (model.empty() && m.role == "assistant")
                    model = m.model;
                c.messages.push_back(std::move(*visible));
            }
        }
        c.model = model;
        c.title = !trimmed(title).empty() ? std::string(trimmed(title)) : std::string();
        for (const Message& m : c.messages) {
            if (c.title.empty() && m.role == "user")
                c.title = titleFromText(m.text);
            // created keeps create_time and only otherwise takes the first timed message in thread
            // order. updated rises to the latest message time, even past update_time.
            if (m.createdAt) {
                if (!created)
                    created = m.createdAt;
                if (!updated || *updated < *m.createdAt)
                    updated = m.createdAt;
            }
        }
        // With no time anywhere, startedAt is 0 and updatedAt equals it.
        c.startedAt = created.value_or(0);
        c.updatedAt = updated.value_or(c.startedAt);
        outcome.conversation = std::move(c);
    } catch (const simdjson::simdjson_error& e) {
        outcome.problem = std::string("unreadable JSON (") + e.what() + ")";
    }
    return outcome;
}

} // namespace mimora::helper::sources
