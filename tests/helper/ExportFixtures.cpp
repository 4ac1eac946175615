/*
 * Builds fixture files shaped like chat-service exports. writeZip packs (name, bytes) pairs into a
 * ZIP with libarchive. chatGptConversation and claudeConversation assemble one conversation's JSON
 * by plain concatenation, and jsonArray joins several of those into one array. Ids, titles and
 * texts are pasted in without JSON escaping, so callers must keep quotes and backslashes out of
 * them.
 */
#include "ExportFixtures.h"

#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <stdexcept>

namespace mimora::test {

// Throws std::runtime_error carrying libarchive's message when the file cannot be opened. Entries
// follow the vector's order, each a regular file with mode 0644, and a repeated name yields a
// second entry.
void writeZip(const QString& path, const std::vector<ExportFile>& files) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const auto& [name, bytes] : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.toUtf8().constData());
        // The size goes into the header before any data, since libarchive takes no more data for
        // an entry than it declares.
        archive_entry_set_size(e, bytes.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, bytes.constData(), static_cast<size_t>(bytes.size()));
        archive_entry_free(e);
    }
    // Closing writes the end of the archive before the handle is released.
    archive_write_close(a);
    archive_write_free(a);
}

// The mapping is one chain: a message-less root, then per exchange a user node and an assistant
// node, each parented to the node before it. For id "x" and 2 exchanges the chain is x-root, x-u1,
// x-a1, x-u2, x-a2, and current_node is x-a2; with 0 exchanges it is x-root.
QByteArray chatGptConversation(const QString& id, int exchanges, const QString& title) {
    const QByteArray cid = id.toUtf8();
    QByteArray mapping = "\"" + cid + "-root\": {\"id\": \"" + cid +
                         "-root\", \"message\": null, \"parent\": null}";
    QByteArray parent = cid + "-root";
    QByteArray last = parent;
    for (int i = 1; i <= exchanges; ++i) {
        for (const char* role : {"user", "assistant"}) {
            const QByteArray node = cid + (role[0] == 'u' ? "-u" : "-a") + QByteArray::number(i);
            const QByteArray text = QByteArray(role) + " says " + QByteArray::number(i) +
                                    " about topic " + cid;
            // Both messages of exchange n share create_time 1700000000 + n*10, e.g. 1700000020 for
            // n = 2.
            mapping += ", \"" + node + "\": {\"id\": \"" + node +
                       "\", \"message\": {\"id\": \"" + node + "\", \"author\": {\"role\": \"" +
                       role + "\"}, \"create_time\": " + QByteArray::number(1700000000 + i * 10) +
                       ", \"content\": {\"content_type\": \"text\", \"parts\": [\"" + text +
                       "\"]}, \"recipient\": \"all\"}, \"parent\": \"" + parent + "\"}";
            parent = node;
        }
    }
    // An empty title becomes "Talk <id>".
    return "{\"id\": \"" + cid + "\", \"conversation_id\": \"" + cid + "\", \"title\": \"" +
           (title.isEmpty() ? "Talk " + cid : title.toUtf8()) +
           "\", \"create_time\": 1700000000.0, \"update_time\": 1700000999.0, \"mapping\": {" +
           mapping + "}, \"current_node\": \"" + parent + "\"}";
}

// Elements are joined by ",\n"; an empty vector gives "[\n]".
QByteArray jsonArray(const std::vector<QByteArray>& elements) {
    QByteArray out = "[";
    for (std::size_t i = 0; i < elements.size(); ++i)
        out += (i ? ",\n" : "\n") + elements[i];
    return out + "\n]";
}

// chat_messages is a flat list, human then assistant per exchange, with the words only inside the
// content block and the top-level text left empty. The stamp's last seconds digit is n % 10, so
// stamps stay distinct only up to 9 exchanges.
QByteArray claudeConversation(const QString& uuid, int exchanges) {
    const QByteArray id = uuid.toUtf8();
    QByteArray messages;
    for (int i = 1; i <= exchanges; ++i) {
        for (const char* sender : {"human", "assistant"}) {
            if (!messages.isEmpty())
                messages += ", ";
            messages += "{\"uuid\": \"" + id + "-" + sender + QByteArray::number(i) +
                        "\", \"sender\": \"" + sender + "\", \"text\": \"\", \"content\": [{"
                        "\"type\": \"text\", \"text\": \"" + sender + " line " +
                        QByteArray::number(i) + "\"}], \"created_at\": \"2024-06-12T08:30:0" +
                        QByteArray::number(i % 10) + "Z\"}";
        }
    }
    return "{\"uuid\": \"" + id + "\", \"name\": \"Claude " + id +
           "\", \"created_at\": \"2024-06-12T08:30:00Z\", \"updated_at\": "
           "\"2024-06-12T09:00:00Z\", \"chat_messages\": [" + messages + "]}";
}

} // namespace mimora::test
