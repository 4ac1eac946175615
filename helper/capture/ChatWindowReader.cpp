#include "capture/ChatWindowReader.h"

#include <QStringList>
#include <atspi/atspi.h>
#include <map>
#include <memory>

namespace mimora::helper::capture {

namespace {

// A reference this code owns, let go when it leaves scope.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Node = std::unique_ptr<AtspiAccessible, Unref>;

struct ReadError {
    QString text;
};

// Each bus call may fail when the app quits or hangs; one failure ends the read of the
// window, since what is left of it cannot be trusted.
void check(GError* error) {
    if (!error)
        return;
    ReadError e{QString::fromUtf8(error->message)};
    g_error_free(error);
    throw e;
}

QString takeString(gchar* text) {
    const QString out = QString::fromUtf8(text ? text : "");
    g_free(text);
    return out;
}

AtspiRole roleOf(AtspiAccessible* node) {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(node, &error);
    check(error);
    return role;
}

QString nameOf(AtspiAccessible* node) {
    GError* error = nullptr;
    QString name = takeString(atspi_accessible_get_name(node, &error));
    check(error);
    return name;
}

struct States {
    bool showing = false; // on screen now
    bool visible = false; // rendered, whether scrolled into view or not
    bool editable = false;
};

States statesOf(AtspiAccessible* node) {
    AtspiStateSet* set = atspi_accessible_get_state_set(node);
    States s;
    if (set) {
        s.showing = atspi_state_set_contains(set, ATSPI_STATE_SHOWING);
        s.visible = atspi_state_set_contains(set, ATSPI_STATE_VISIBLE);
        s.editable = atspi_state_set_contains(set, ATSPI_STATE_EDITABLE);
        g_object_unref(set);
    }
    return s;
}

int childCount(AtspiAccessible* node) {
    GError* error = nullptr;
    const int n = atspi_accessible_get_child_count(node, &error);
    check(error);
    return n;
}

Node childAt(AtspiAccessible* node, int index) {
    GError* error = nullptr;
    Node child(atspi_accessible_get_child_at_index(node, index, &error));
    check(error);
    return child;
}

constexpr QChar kEmbedded(0xFFFC);

// The text of a text object as the page holds it: each object embedded in it (a link, a
// bold run, a nested paragraph) stands there as one placeholder character.
QString rawTextOf(AtspiAccessible* node) {
    AtspiText* text = atspi_accessible_get_text_iface(node);
    if (!text)
        return {};
    GError* error = nullptr;
    const int count = atspi_text_get_character_count(text, &error);
    QString out;
    if (!error && count > 0)
        out = takeString(atspi_text_get_text(text, 0, count, &error));
    g_object_unref(text);
    check(error);
    return out;
}

QString textOf(AtspiAccessible* node) {
    QString out = rawTextOf(node);
    out.remove(kEmbedded);
    return out.trimmed();
}

// The objects embedded in a text, by the offset of their placeholder.
std::map<int, Node> embeddedObjects(AtspiAccessible* node) {
    std::map<int, Node> out;
    AtspiHypertext* hypertext = atspi_accessible_get_hypertext_iface(node);
    if (!hypertext)
        return out;
    GError* error = nullptr;
    const int links = atspi_hypertext_get_n_links(hypertext, &error);
    for (int i = 0; !error && i < links; ++i) {
        AtspiHyperlink* link = atspi_hypertext_get_link(hypertext, i, &error);
        if (error || !link)
            break;
        const int at = atspi_hyperlink_get_start_index(link, &error);
        if (!error) {
            Node object(atspi_hyperlink_get_object(link, 0, &error));
            if (!error && object)
                out.emplace(at, std::move(object));
        }
        g_object_unref(link);
    }
    g_object_unref(hypertext);
    check(error);
    return out;
}

QString attributeOf(AtspiAccessible* node, const char* key) {
    GError* error = nullptr;
    GHashTable* attributes = atspi_accessible_get_attributes(node, &error);
    check(error);
    QString value;
    if (attributes) {
        if (const auto* v = static_cast<const gchar*>(g_hash_table_lookup(attributes, key)))
            value = QString::fromUtf8(v);
        g_hash_table_unref(attributes);
    }
    return value;
}

bool isDocument(AtspiRole role) {
    return role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME ||
           role == ATSPI_ROLE_DOCUMENT_TEXT;
}

// Whole subtrees that are never read: secrets and input (a password, an unsent draft, a
// form), and the page's controls, whose labels are not what anybody said.
bool isLeftOut(AtspiRole role) {
    switch (role) {
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_COMBO_BOX:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_SCROLL_BAR:
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_MENU_BAR:
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_POPUP_MENU:
    case ATSPI_ROLE_TOOL_BAR:
    case ATSPI_ROLE_TOOL_TIP:
    case ATSPI_ROLE_STATUS_BAR:
    case ATSPI_ROLE_FOOTER:
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_AUTOCOMPLETE:
    case ATSPI_ROLE_EDITBAR:
        return true;
    default:
        return false;
    }
}

// Objects whose name is their text when they have no text interface (toolkit labels).
bool nameIsText(AtspiRole role) {
    return role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC ||
           role == ATSPI_ROLE_HEADING || role == ATSPI_ROLE_PARAGRAPH ||
           role == ATSPI_ROLE_CAPTION;
}

// Containers whose name can be a speaker's label ("You said", "Claude"): one turn each.
bool isTurnContainer(AtspiRole role) {
    return role == ATSPI_ROLE_ARTICLE || role == ATSPI_ROLE_SECTION ||
           role == ATSPI_ROLE_PANEL || role == ATSPI_ROLE_GROUPING ||
           role == ATSPI_ROLE_LIST_ITEM;
}

// Objects that flow within a line of text (a link, a bold or code run) rather than
// standing as a block of their own. Browsers tell by the element's CSS display; toolkits
// that do not, by the role.
bool flowsInline(AtspiAccessible* node, AtspiRole role) {
    // Roles that settle it spare a call on the bus.
    switch (role) {
    case ATSPI_ROLE_LINK:
        return true;
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_HEADING:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_LANDMARK:
        return false;
    default:
        break;
    }
    const QString display = attributeOf(node, "display");
    if (!display.isEmpty())
        return display.startsWith(QLatin1String("inline"));
    switch (role) {
    case ATSPI_ROLE_LINK:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_SUBSCRIPT:
    case ATSPI_ROLE_SUPERSCRIPT:
    case ATSPI_ROLE_MARK:
    case ATSPI_ROLE_CONTENT_DELETION:
    case ATSPI_ROLE_CONTENT_INSERTION:
        return true;
    default:
        return false;
    }
}

constexpr int kLabelMax = 40;

class Walk {
public:
    explicit Walk(int budget) : budget_(budget) {}

    // The page's content below `node`, in reading order: each block's text once, its
    // inline parts (links, bold, code) in their place. Parts scrolled out of view are
    // read too; parts the page hides are not in the tree, or not visible.
    void content(AtspiAccessible* node, std::vector<PageItem>& items) {
        children(node, childCount(node), items);
    }

private:
    // What may be read of `node`, and its role; nullopt when it is left out.
    std::optional<AtspiRole> readable(AtspiAccessible* node) {
        --budget_;
        const AtspiRole role = roleOf(node);
        if (isLeftOut(role))
            return std::nullopt;
        const States states = statesOf(node);
        if (!states.visible || states.editable)
            return std::nullopt;
        return role;
    }

    void children(AtspiAccessible* node, int n, std::vector<PageItem>& items) {
        for (int i = 0; i < n && budget_ > 0; ++i) {
            Node child = childAt(node, i);
            if (!child)
                continue;
            if (const auto role = readable(child.get()))
                block(child.get(), *role, items);
        }
    }

    static void emit(const QString& raw, std::vector<PageItem>& items) {
        const QString text = raw.trimmed();
        if (text.isEmpty())
            return;
        const auto speaker = text.size() <= kLabelMax ? speakerOfLabel(text) : std::nullopt;
        if (speaker)
            items.push_back({PageItem::Kind::Speaker, *speaker});
        else
            items.push_back({PageItem::Kind::Text, text.toStdString()});
    }

    void block(AtspiAccessible* node, AtspiRole role, std::vector<PageItem>& items) {
        if (isTurnContainer(role)) {
            const QString name = nameOf(node);
            if (name.size() <= kLabelMax)
                if (const auto speaker = speakerOfLabel(name))
                    items.push_back({PageItem::Kind::Speaker, *speaker});
        }
        const QString text = rawTextOf(node);
        if (!text.contains(kEmbedded)) {
            // A text of its own is the whole of what the object shows: the children some
            // browsers expose beside it hold the same words again.
            if (!text.trimmed().isEmpty()) {
                emit(text, items);
                return;
            }
            const int n = childCount(node);
            if (n == 0 && nameIsText(role))
                emit(nameOf(node), items);
            else
                children(node, n, items);
            return;
        }
        // Runs of text with inline objects put back in their place; a block object ends
        // the run before it and is read on its own.
        std::map<int, Node> embedded = embeddedObjects(node);
        QString run;
        for (int at = 0; at < text.size(); ++at) {
            if (text[at] != kEmbedded) {
                run += text[at];
                continue;
            }
            const auto object = embedded.find(at);
            if (object == embedded.end() || budget_ <= 0)
                continue;
            const auto childRole = readable(object->second.get());
            if (!childRole)
                continue;
            if (flowsInline(object->second.get(), *childRole)) {
                run += inlineText(object->second.get(), 0);
            } else {
                emit(run, items);
                run.clear();
                block(object->second.get(), *childRole, items);
            }
        }
        emit(run, items);
    }

    // An inline object's words, with what is embedded in it in turn.
    QString inlineText(AtspiAccessible* node, int depth) {
        const QString text = rawTextOf(node);
        if (!text.contains(kEmbedded) || depth > 8)
            return QString(text).remove(kEmbedded);
        std::map<int, Node> embedded = embeddedObjects(node);
        QString out;
        for (int at = 0; at < text.size(); ++at) {
            if (text[at] != kEmbedded) {
                out += text[at];
                continue;
            }
            const auto object = embedded.find(at);
            if (object != embedded.end() && budget_ > 0 && readable(object->second.get()))
                out += inlineText(object->second.get(), depth + 1);
        }
        return out;
    }

public:
    // The window's documents on screen and the addresses its fields show, without
    // entering the documents.
    void chrome(AtspiAccessible* node, std::vector<Node>& documents, QStringList& addresses,
                int depth) {
        if (depth > 16)
            return;
        const int n = childCount(node);
        for (int i = 0; i < n && budget_ > 0; ++i) {
            Node child = childAt(node, i);
            if (!child) {
                // Listed but not given out: the program keeps its tree to itself.
                ++withheld_;
                continue;
            }
            ++given_;
            --budget_;
            const AtspiRole role = roleOf(child.get());
            if (role == ATSPI_ROLE_PASSWORD_TEXT)
                continue;
            const States states = statesOf(child.get());
            if (!states.showing)
                continue;
            if (isDocument(role)) {
                documents.push_back(std::move(child));
                continue;
            }
            // Address bars are entries, or editable text in some toolkits.
            if (role == ATSPI_ROLE_ENTRY || (role == ATSPI_ROLE_TEXT && states.editable)) {
                // An address bar: read only when what it holds is an address.
                const QString text = textOf(child.get());
                if (!text.contains(QLatin1Char(' ')) && text.contains(QLatin1Char('.')))
                    addresses << text;
                continue;
            }
            chrome(child.get(), documents, addresses, depth + 1);
        }
    }

    bool exhausted() const { return budget_ <= 0; }
    // Whether the window listed children but gave none of them out.
    bool withheldAll() const { return withheld_ > 0 && given_ == 0; }

private:
    int budget_;
    int withheld_ = 0;
    int given_ = 0;
};

QString documentAddress(AtspiAccessible* document) {
    AtspiDocument* doc = atspi_accessible_get_document_iface(document);
    if (!doc)
        return {};
    QString address;
    // Firefox names it DocURL, Chromium URI.
    for (const char* key : {"DocURL", "URI", "URL"}) {
        GError* error = nullptr;
        address = takeString(
            atspi_document_get_document_attribute_value(doc, const_cast<gchar*>(key), &error));
        if (error)
            g_error_free(error);
        if (!address.isEmpty())
            break;
    }
    g_object_unref(doc);
    return address;
}

} // namespace

WindowRead readChatWindow(AtspiAccessible* window, const ChatProgram& program, int nodeBudget) {
    WindowRead read;
    try {
        read.title = nameOf(window);
        if (isPrivateWindowTitle(read.title))
            return read;
        Walk walk(nodeBudget);
        std::vector<Node> documents;
        QStringList addresses;
        walk.chrome(window, documents, addresses, 0);

        // The page on screen: the first showing document whose address is known, else
        // what the address bar shows.
        // A toolkit that exposes no document role leaves the window as the page.
        AtspiAccessible* page = documents.empty() ? window : documents.front().get();
        QString address;
        for (const Node& d : documents)
            if (const QString a = documentAddress(d.get()); !a.isEmpty()) {
                page = d.get();
                address = a;
                break;
            }
        if (address.isEmpty() && program.kind == ChatProgram::Kind::Browser)
            for (const QString& a : addresses)
                if (chatAddressOf(a)) {
                    address = a;
                    break;
                }

        const std::optional<ChatAddress> chat =
            address.isEmpty() ? std::nullopt : chatAddressOf(address);
        if (program.kind == ChatProgram::Kind::Browser) {
            if (!chat && documents.empty() && addresses.isEmpty() && walk.withheldAll()) {
                read.outcome = WindowRead::Outcome::Unexposed;
                return read;
            }
            if (!chat)
                return read;
            read.service = chat->service;
        } else {
            // An app's own window may show no address; one that shows another site's
            // page (a sign-in, a link followed) is not read.
            if (!address.isEmpty() && (!chat || chat->service.source != program.service->source))
                return read;
            read.service = *program.service;
        }
        if (chat)
            read.conversationId = chat->conversationId;
        if (chat && chat->conversationId.isEmpty()) {
            read.outcome = WindowRead::Outcome::NoConversation;
            return read;
        }
        // A chat page whose document holds nothing: the browser exposes its own controls
        // but not the page.
        if (program.kind == ChatProgram::Kind::Browser && page != window &&
            childCount(page) == 0) {
            read.outcome = WindowRead::Outcome::Unexposed;
            return read;
        }
        // The page's own title names the conversation; the window's adds the browser's.
        if (const QString pageTitle = nameOf(page); !pageTitle.isEmpty())
            read.title = pageTitle;
        walk.content(page, read.items);
        read.outcome = WindowRead::Outcome::Conversation;
    } catch (const ReadError& e) {
        read = WindowRead{};
        read.outcome = WindowRead::Outcome::Failed;
        read.error = e.text;
    }
    return read;
}

} // namespace mimora::helper::capture
