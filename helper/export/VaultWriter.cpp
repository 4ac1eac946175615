#include "export/VaultWriter.h"

#include "export/ExportManifest.h"
#include "export/ExportSource.h"
#include "export/NoteHead.h"
#include "export/NoteNames.h"
#include "export/NoteRenderer.h"
#include "export/VaultFiles.h"
#include "store/PlaceholderTitles.h"
#include "store/Store.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace mimora::helper {

namespace {

constexpr int kMaxNameAttempts = 50;
const QString kIndexKey = QStringLiteral("index");
const QString kIndexPath = QStringLiteral("index.md");

// 64-bit FNV-1a: only tells "changed" from "unchanged" between two runs on this machine,
// so it needs no cryptographic strength, and the export takes one per note.
QString hashOf(const QByteArray& bytes) {
    quint64 h = 14695981039346656037ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return QString::number(h, 16);
}

QString folderOf(const QString& relPath) {
    const qsizetype slash = relPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relPath.left(slash);
}

QString withoutMd(const QString& relPath) {
    return relPath.chopped(3);
}

// Everything a session's note is made of, short of the message texts themselves.
QString sessionSignature(const SessionRow& r, const QString& title, TranscriptMode mode) {
    QByteArray s;
    for (const QString& part :
         {QString::number(kNoteFormatVersion), QString::number(static_cast<int>(mode)),
          r.session.id, r.session.sourceApp, title, QString::number(r.session.startedAt),
          QString::number(r.session.updatedAt), QString::number(r.session.messageCount),
          QString::number(r.lastMessageRowId)})
        s += part.toUtf8() + '\0';
    // Left out while zero, so that notes signed before revisions existed stay unchanged.
    if (r.noteRevision != 0)
        s += QByteArray::number(r.noteRevision) + '\0';
    return hashOf(s);
}

// Everything the index note is made of. Its text is a pure function of these, so an
// unchanged vault needs neither the ten-thousand-line text nor its hash.
QString indexSignature(const std::vector<IndexEntry>& sessions, const std::vector<IndexEntry>& pins) {
    QByteArray s = QByteArray::number(kNoteFormatVersion);
    for (const auto* list : {&pins, &sessions}) {
        s += '\x1e';
        for (const IndexEntry& e : *list)
            s += e.notePath.toUtf8() + '\0' + e.title.toUtf8() + '\0' + e.app.toUtf8() + '\0' +
                 QByteArray::number(e.updatedAt) + '\0';
    }
    return hashOf(s);
}

// Holds the vault's export lock for one run; a second export into the same vault at the
// same time would race for the same names.
class VaultLock {
public:
    explicit VaultLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~VaultLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    VaultLock(const VaultLock&) = delete;
    VaultLock& operator=(const VaultLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct Wanted {
    QString key;
    QString folder; // vault-relative
    QString stem;   // wished for, from the title
    QString title;
    QString app;
    qint64 updatedAt = 0;
    const SessionRow* session = nullptr;
    const PinRecord* pin = nullptr;
    QString signature; // sessions: before rendering; others: hash of the content
    QByteArray content;
    QString path; // assigned, vault-relative with ".md"
};

class Run {
public:
    Run(Store& store, QString vault) : store_(store), vault_(std::move(vault)) {
        vaultFd_ = ::open(QFile::encodeName(vault_).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~Run() {
        if (vaultFd_ >= 0)
            ::close(vaultFd_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    ExportReport go() {
        const QString manifestPath = manifestPathOf(vault_);
        manifest_ = loadManifest(manifestPath);
        {
            // The sessions, their first words and the pins the plan reads agree with one another.
            const ReadSnapshot snapshot(store_.db());
            plan();
        }
        takeInventory();
        assignNames();
        renderLinkedNotes();
        for (Wanted& w : wanted_)
            put(w);
        removeLeftovers();
        // An unchanged vault gets no write at all, not even of the bookkeeping.
        if (manifestChanged_ && !saveManifest(manifestPath, manifest_))
            report_.problems << QStringLiteral("could not save the export manifest in ") +
                                    manifestFolderOf(vault_);
        return report_;
    }

private:
    QString abs(const QString& rel) const { return vault_ + QLatin1Char('/') + rel; }

    void plan() {
        const ExportSettings settings = exportSettings(store_);
        mode_ = settings.mode;
        rows_ = sessionsForExport(store_);
        pins_ = store_.pins();
        wanted_.reserve(rows_.size() + pins_.size() + 1);
        std::unordered_set<QString> hidden;
        for (const SessionRow& r : rows_)
            if (r.hidden)
                hidden.insert(r.session.id);
        std::unordered_set<QString> pinned;
        for (const PinRecord& p : pins_)
            if (!hidden.count(p.sessionId))
                pinned.insert(p.sessionId);

        for (const SessionRow& r : rows_) {
            if (r.hidden || (settings.pinnedOnly && !pinned.count(r.session.id)))
                continue;
            const bool needsText = !(r.customTitle && !r.customTitle->trimmed().isEmpty()) &&
                                   isPlaceholderTitle(r.session.title);
            Wanted w;
            w.key = noteKey(QStringLiteral("session"), r.session.id);
            w.app = appFolderName(r.session.sourceApp);
            w.folder = w.app;
            w.title = noteTitle(r.session, r.customTitle,
                                needsText ? firstUserText(store_, r.session.id) : QString());
            w.stem = safeFileStem(w.title);
            w.updatedAt = r.session.updatedAt;
            w.session = &r;
            w.signature = sessionSignature(r, w.title, mode_);
            wanted_.push_back(std::move(w));
        }
        // Oldest pin first, so that names are handed out in a stable order.
        for (auto it = pins_.rbegin(); it != pins_.rend(); ++it) {
            if (hidden.count(it->sessionId))
                continue;
            Wanted w;
            w.key = noteKey(QStringLiteral("pin"), it->pinId);
            w.app = appFolderName(it->source);
            w.folder = w.app + QStringLiteral("/Pins");
            w.title = pinNoteTitle(*it);
            w.stem = safeFileStem(w.title);
            w.pin = &*it;
            wanted_.push_back(std::move(w));
        }
        Wanted index;
        index.key = kIndexKey;
        index.path = kIndexPath;
        wanted_.push_back(std::move(index));
    }

    // What is on disk: the manifest's notes checked against their files, managed notes the
    // manifest does not know adopted (a killed run, a lost manifest), leftovers of killed
    // writes cleared, and every other name in our folders kept off limits.
    void takeInventory() {
        for (auto it = manifest_.begin(); it != manifest_.end();) {
            const FileStat st = vaultFd_ >= 0 ? statPath(vaultFd_, it->second.path)
                                              : statPath(abs(it->second.path));
            bool ours = st.isFile;
            if (ours && (st.size != it->second.size || st.mtimeNs != it->second.mtimeNs)) {
                // Changed since we wrote it: still ours only if it still says so.
                ours = noteKeyOf(readNoteHead(abs(it->second.path))) == it->first;
                it->second.signature.clear();
                manifestChanged_ = true;
            }
            if (!ours) {
                it = manifest_.erase(it);
                manifestChanged_ = true;
                continue;
            }
            owner_[nameKey(it->second.path)] = it->first;
            ++it;
        }

        std::set<QString> folders;
        for (const Wanted& w : wanted_)
            if (!w.folder.isEmpty())
                folders.insert(w.folder);
        for (const auto& [key, e] : manifest_)
            if (!folderOf(e.path).isEmpty())
                folders.insert(folderOf(e.path));

        for (const QString& folder : folders) {
            std::unordered_set<QString>& names = onDisk_[folder];
            for (const QString& name : folderEntries(abs(folder))) {
                const QString rel = folder + QLatin1Char('/') + name;
                if (isTemporaryNoteName(name)) {
                    removeFile(abs(rel));
                    continue;
                }
                names.insert(nameKey(name));
                if (owner_.count(nameKey(rel)) ||
                    !name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
                    continue;
                const QString key = noteKeyOf(readNoteHead(abs(rel)));
                if (key.isEmpty())
                    continue; // the user's own file
                owner_[nameKey(rel)] = key;
                if (manifest_.count(key)) {
                    spare_[rel] = key; // a second copy, from a run killed during a rename
                } else {
                    ManifestEntry e;
                    e.path = rel;
                    manifest_.emplace(key, e);
                    manifestChanged_ = true;
                }
            }
        }
    }

    bool freeFor(const QString& folder, const QString& name, const QString& key) const {
        const QString rel = folder + QLatin1Char('/') + name;
        if (claimed_.count(nameKey(rel)))
            return false;
        const auto disk = onDisk_.find(folder);
        if (disk == onDisk_.end() || !disk->second.count(nameKey(name)))
            return true;
        const auto owner = owner_.find(nameKey(rel));
        return owner != owner_.end() && owner->second == key;
    }

    void assignNames() {
        // Notes whose title did not change keep their names before anyone else gets one,
        // so that a new session with the same title never takes an existing note's name.
        std::vector<Wanted*> rest;
        for (Wanted& w : wanted_) {
            if (w.key == kIndexKey)
                continue;
            const auto e = manifest_.find(w.key);
            if (e != manifest_.end() && !e->second.stem.isEmpty() && e->second.stem == w.stem &&
                folderOf(e->second.path) == w.folder && !claimed_.count(nameKey(e->second.path))) {
                w.path = e->second.path;
                claimed_.insert(nameKey(w.path));
            } else {
                rest.push_back(&w);
            }
        }
        for (Wanted* w : rest) {
            for (int attempt = 0; attempt <= kMaxNameAttempts && w->path.isEmpty(); ++attempt) {
                const QString stem =
                    attempt == 0 ? w->stem : disambiguatedStem(w->stem, w->key, attempt);
                if (freeFor(w->folder, stem + QStringLiteral(".md"), w->key)) {
                    w->path = w->folder + QLatin1Char('/') + stem + QStringLiteral(".md");
                    claimed_.insert(nameKey(w->path));
                }
            }
            if (w->path.isEmpty())
                report_.problems << QStringLiteral("no free file name for ") + w->key;
        }
    }

    // Pin notes link to their session's note and the index to every note, so they are
    // rendered once all names are known; they are small and compared by content.
    void renderLinkedNotes() {
        std::unordered_map<QString, QString> sessionNote;
        std::vector<IndexEntry> sessions;
        std::vector<IndexEntry> pins;
        for (const Wanted& w : wanted_) {
            if (w.path.isEmpty() || w.key == kIndexKey)
                continue;
            if (w.session) {
                sessionNote[w.session->session.id] = withoutMd(w.path);
                sessions.push_back({withoutMd(w.path), w.title, w.app, w.updatedAt});
            }
        }
        for (Wanted& w : wanted_) {
            if (w.pin && !w.path.isEmpty()) {
                const auto s = sessionNote.find(w.pin->sessionId);
                w.content = renderPinNote(*w.pin, s == sessionNote.end() ? QString() : s->second,
                                          pinnedMessages(store_, *w.pin), mode_);
                w.signature = hashOf(w.content);
                pins.push_back({withoutMd(w.path), w.title, w.app, 0});
            }
        }
        Wanted& index = wanted_.back();
        index.signature = indexSignature(sessions, pins);
        indexSessions_ = std::move(sessions);
        indexPins_ = std::move(pins);
        const FileStat st = statPath(abs(kIndexPath));
        if (st.exists && !manifest_.count(kIndexKey) &&
            noteKeyOf(readNoteHead(abs(kIndexPath))) != kIndexKey) {
            // A vault of the user's own often has an index.md of its own.
            report_.notices << QStringLiteral("index.md is not a Mimora note; the index was "
                                              "not written");
            index.path.clear();
        }
    }

    void put(Wanted& w) {
        if (w.path.isEmpty())
            return;
        const auto found = manifest_.find(w.key);
        const ManifestEntry* old = found == manifest_.end() ? nullptr : &found->second;
        if (old && old->path == w.path && !old->signature.isEmpty() &&
            old->signature == w.signature) {
            ++report_.unchanged;
            return;
        }
        if (w.session) {
            SessionNote note{w.session->session, w.title, messagesOf(store_, w.session->session.id),
                             mode_};
            w.content = renderSessionNote(note);
        } else if (w.key == kIndexKey) {
            w.content = renderIndexNote(indexSessions_, indexPins_);
        }
        const QString target = abs(w.path);
        const FileStat st = statPath(target);
        bool same = false;
        if (st.isFile && st.size == w.content.size()) {
            bool ok = false;
            same = readWholeFile(target, &ok) == w.content && ok;
        }
        if (!same) {
            const QString folder = abs(folderOf(w.path));
            if (!makeFolders(folder) ||
                !writeNoteAtomically(folder, QFileInfo(w.path).fileName(), w.content)) {
                report_.problems << QStringLiteral("could not write ") + w.path;
                return;
            }
            ++report_.written;
        } else {
            ++report_.unchanged;
        }
        spare_.erase(w.path);
        if (old && old->path != w.path)
            removeIfOurs(old->path, w.key);
        const FileStat now = statPath(target);
        const ManifestEntry entry{w.path, w.stem, w.signature, now.size, now.mtimeNs};
        if (!old || *old != entry) {
            manifest_[w.key] = entry;
            manifestChanged_ = true;
        }
    }

    bool removeIfOurs(const QString& rel, const QString& key) {
        if (noteKeyOf(readNoteHead(abs(rel))) != key)
            return false;
        if (!removeFile(abs(rel))) {
            report_.problems << QStringLiteral("could not remove ") + rel;
            return false;
        }
        return true;
    }

    void removeLeftovers() {
        std::unordered_set<QString> keep;
        for (const Wanted& w : wanted_)
            if (!w.path.isEmpty())
                keep.insert(w.key);
        for (auto it = manifest_.begin(); it != manifest_.end();) {
            if (keep.count(it->first)) {
                ++it;
                continue;
            }
            if (removeIfOurs(it->second.path, it->first))
                ++report_.removed;
            it = manifest_.erase(it);
            manifestChanged_ = true;
        }
        for (const auto& [rel, key] : spare_)
            if (removeIfOurs(rel, key))
                ++report_.removed;
    }

    Store& store_;
    QString vault_;
    int vaultFd_ = -1; // -1: stat by full path instead
    TranscriptMode mode_ = TranscriptMode::Readable;
    std::vector<SessionRow> rows_;
    std::vector<PinRecord> pins_;
    std::vector<Wanted> wanted_;
    Manifest manifest_;
    // Whether the run changed the manifest: an unchanged vault gets no write at all.
    bool manifestChanged_ = false;
    // The index's entries, kept to render it only when its signature changed.
    std::vector<IndexEntry> indexSessions_;
    std::vector<IndexEntry> indexPins_;
    // Name key of a vault path -> note key.
    std::unordered_map<QString, QString> owner_;
    // Folder -> name keys of its entries.
    std::unordered_map<QString, std::unordered_set<QString>> onDisk_;
    // Second copies to remove -> note key.
    std::unordered_map<QString, QString> spare_;
    // Name keys of the paths given out this run.
    std::unordered_set<QString> claimed_;
    ExportReport report_;
};

} // namespace

ExportReport exportToVault(Store& store, const QString& vault) {
    ExportReport report;
    const QFileInfo info(vault);
    if (vault.isEmpty() || !info.isDir()) {
        report.fatal = true;
        report.problems << QStringLiteral("no vault folder at ") + vault;
        return report;
    }
    const QString root = info.absoluteFilePath();
    if (!makeFolders(manifestFolderOf(root))) {
        report.fatal = true;
        report.problems << QStringLiteral("cannot write into the vault folder ") + root;
        return report;
    }
    VaultLock lock(manifestFolderOf(root) + QStringLiteral("/export.lock"));
    if (!lock.held()) {
        report.fatal = true;
        report.problems << QStringLiteral("another export into this vault is running");
        return report;
    }
    return Run(store, root).go();
}

QString summaryLine(const ExportReport& r) {
    return QStringLiteral("%1 notes written, %2 unchanged, %3 removed")
        .arg(r.written)
        .arg(r.unchanged)
        .arg(r.removed);
}

} // namespace mimora::helper
