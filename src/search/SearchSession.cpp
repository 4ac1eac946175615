/*
 * Holds the state behind a search window: query and filters, grouped results, the selection, an
 * open conversation reader, pin progress and a short-lived toast. Each daemon call runs on a
 * global dispatcher queue with a copied socket client and hands its result back on the main queue,
 * where a QPointer checks that the session still exists. Counters decide which late results still
 * apply: typed_ for debounce timers, generation_ for search answers, the reader's generation for
 * pages, and toastGeneration_ for toast timeouts. Searches go out one at a time, and probes plus a
 * timed recheck track whether the daemon answers.
 */
#include "SearchSession.h"

#include "platform/Clock.h"
#include "platform/Dispatcher.h"

#include <QJsonArray>

namespace mimora {

namespace {

// The choice that means no app filter. setApp stores it as an empty string, and appChoices lists
// it first.
const QString kAllApps = QStringLiteral("All apps");

// The string form the screen property reports for each SearchScreen value.
QString screenName(SearchScreen screen) {
    switch (screen) {
    case SearchScreen::empty: return QStringLiteral("empty");
    case SearchScreen::searching: return QStringLiteral("searching");
    case SearchScreen::results: return QStringLiteral("results");
    case SearchScreen::noResults: return QStringLiteral("noResults");
    case SearchScreen::daemonNotRunning: return QStringLiteral("daemonNotRunning");
    case SearchScreen::notSetUp: return QStringLiteral("notSetUp");
    }
    return {};
}

// `done`: the action has had its effect, and the button says so.
QVariantMap action(const char* id, const QString& label, const char* icon, bool done = false) {
    return {{QStringLiteral("id"), QLatin1String(id)}, {QStringLiteral("label"), label},
            {QStringLiteral("icon"), QLatin1String(icon)}, {QStringLiteral("done"), done}};
}

} // namespace

SearchSession::SearchSession(SearchServices services, QObject* parent)
    : QObject(parent), s_(std::move(services)) {
    // A missing isPaused callback counts as not paused. The same rule applies in
    // pausedMayHaveChanged.
    paused_ = s_.isPaused && s_.isPaused();
}

SearchSession::~SearchSession() = default;

void SearchSession::setQuery(const QString& query) {
    if (query == query_)
        return;
    query_ = query;
    Q_EMIT queryChanged();
    // Clearing to an unsearchable query cancels everything pending. Bumping typed_ voids a running
    // debounce timer, bumping generation_ makes an answer in flight be dropped on arrival, and
    // clearing askAgain_ stops a follow-up question.
    if (!isSearchableQuery(query_)) {
        ++typed_;
        ++generation_;
        askAgain_ = false;
        groups_.clear();
        askedQuery_.clear();
        // -1 marks no answer for the current query, so currentScreen reports it as unanswered.
        answeredGeneration_ = -1;
        selected_ = -1;
        Q_EMIT resultsChanged();
        Q_EMIT selectedChanged();
        return;
    }
    schedule();
}

void SearchSession::setApp(const QString& app) {
    // Picking the all-apps label again while no filter is set is a no-op, like any repeated
    // choice.
    const QString chosen = app == kAllApps ? QString() : app;
    if (chosen == app_)
        return;
    app_ = chosen;
    Q_EMIT filtersChanged();
    searchNow();
}

void SearchSession::setPeriod(const QString& period) {
    // Only names parseSearchPeriod accepts are stored, which lets ask dereference its result
    // without a check.
    if (period == period_ || !parseSearchPeriod(period))
        return;
    period_ = period;
    Q_EMIT filtersChanged();
    searchNow();
}

QStringList SearchSession::appChoices() const {
    return {kAllApps, QStringLiteral("Claude"), QStringLiteral("ChatGPT"), QStringLiteral("Codex"),
            QStringLiteral("Gemini"), QStringLiteral("Perplexity")};
}

QString SearchSession::screen() const { return screenName(currentScreen()); }

SearchScreen SearchSession::currentScreen() const {
    // An answer counts only if the query it answered was searchable, so a stale answered
    // generation cannot show results for an empty query.
    const bool answered = answeredGeneration_ >= 0 && isSearchableQuery(askedQuery_);
    // With no isSetUp callback, the service is treated as set up.
    const bool setUp = !s_.isSetUp || s_.isSetUp();
    return searchScreen(query_, setUp, reach_, answered, static_cast<int>(groups_.size()));
}

QString SearchSession::messageTitle() const { return searchMessage(currentScreen(), query_).title; }

QString SearchSession::messageDetail() const { return searchMessage(currentScreen(), query_).detail; }

QString SearchSession::pausedNote() const { return mimora::pausedNote(paused_); }

QVariantList SearchSession::conversations() const {
    QVariantList out;
    // Read once, so every label in one call is measured against the same moment.
    const QDateTime now = s_.clock.now();
    for (const ConversationHits& g : groups_) {
        QVariantList snippets;
        for (const SearchSnippet& sn : g.snippets)
            snippets << QVariantMap{{QStringLiteral("seq"), sn.seq},
                                    {QStringLiteral("role"), sn.role},
                                    {QStringLiteral("html"), markedSnippet(sn.text, sn.matches)}};
        out << QVariantMap{{QStringLiteral("sessionId"), g.sessionId},
                           {QStringLiteral("app"), g.app},
                           {QStringLiteral("title"), g.title},
                           {QStringLiteral("time"), searchTimeLabel(g.time, now)},
                           {QStringLiteral("snippets"), snippets}};
    }
    return out;
}

void SearchSession::setSelected(int row) {
    // With 5 groups, row 7 becomes 4 and row -3 becomes 0. With no groups, any row becomes -1.
    const int bounded = groups_.isEmpty() ? -1 : std::clamp(row, 0, static_cast<int>(groups_.size()) - 1);
    if (bounded == selected_)
        return;
    selected_ = bounded;
    Q_EMIT selectedChanged();
}

void SearchSession::move(int delta) {
    // Keyboard moves are ignored while the reader covers the list. From no selection, any delta
    // lands on row 0.
    if (reader_.open || groups_.isEmpty())
        return;
    setSelected(selected_ < 0 ? 0 : selected_ + delta);
}

void SearchSession::openSelected() { open(selected_); }

void SearchSession::open(int row) {
    if (row < 0 || row >= groups_.size())
        return;
    setSelected(row);
    const ConversationHits& g = groups_.at(row);
    // Opens in the loading state, aimed at the first snippet's seq, or -1 for none, which stops
    // the page chase. The new generation makes applyPage drop pages still arriving for a reader
    // opened earlier.
    reader_ = Reader{true, true, g, g.snippets.isEmpty() ? -1 : g.snippets.first().seq, {}, std::nullopt, -1,
                     reader_.generation + 1, 0};
    Q_EMIT readerChanged();
    readPage(0);
}

void SearchSession::closeReader() {
    if (!reader_.open)
        return;
    // The generation keeps counting past the reset, so a page still on its way to the closed
    // reader is dropped.
    const int generation = reader_.generation + 1;
    reader_ = Reader{};
    reader_.generation = generation;
    Q_EMIT readerChanged();
}

bool SearchSession::back() {
    if (reader_.open) {
        closeReader();
        return true;
    }
    // Back first closes the reader, then clears a query, and returns false only when there is
    // nothing left to undo.
    if (!query_.isEmpty()) {
        setQuery(QString());
        return true;
    }
    return false;
}

void SearchSession::loadMore() {
    // The loading flag keeps a second request for the same offset from going out. A missing
    // nextOffset means the last page is already in.
    if (reader_.open && !reader_.loading && reader_.nextOffset) {
        reader_.loading = true;
        Q_EMIT readerChanged();
        readPage(*reader_.nextOffset);
    }
}

void SearchSession::searchNow() {
    if (isSearchableQuery(query_)) {
        // Bumping typed_ also cancels a pending debounce timer, so the question is not sent twice.
        ++typed_;
        ask();
    }
}

void SearchSession::checkService() {
    if (isSearchableQuery(query_))
        searchNow();
    else
        probe();
}

// Called when the service may have started or stopped. It repaints with the current state before
// asking.
void SearchSession::serviceMayHaveChanged() {
    // A daemon that answers says otherwise with its next answer; asking again now would
    // only move the selection back to the top.
    if (reach_ == DaemonReach::answering)
        return;
    Q_EMIT resultsChanged();
    checkService();
}

void SearchSession::probe() {
    // At most one probe is out at a time. Later calls while one runs are dropped, not queued.
    if (probing_)
        return;
    probing_ = true;
    QPointer<SearchSession> self(this);
    // The client is copied so the worker thread never touches the session. The dispatcher is
    // captured by reference and must outlive the task.
    const HelperSocketClient socket = s_.socket;
    Dispatcher& dispatcher = s_.dispatcher;
    dispatcher.global(Qos::userInitiated, [self, socket, &dispatcher] {
        const SocketResult<QJsonObject> answer = socket.ask(QStringLiteral("session-count-total"));
        // Any reply, an error or a wait past the timeout included, comes from a daemon.
        const SocketError* e = std::get_if<SocketError>(&answer);
        // Only a failure to connect or a lost connection means silent. A reply, a helper error or
        // a timeout all show a live daemon.
        const bool answering = !e || e->kind == SocketError::Kind::helperError || e->kind == SocketError::Kind::timeout;
        dispatcher.main([self, answering] {
            if (!self)
                return;
            self->probing_ = false;
            // A query typed meanwhile has its own question on the way.
            self->heard(answering ? DaemonReach::answering : DaemonReach::silent);
            Q_EMIT self->resultsChanged();
        });
    });
}

void SearchSession::heard(DaemonReach reach) {
    // A recheck is scheduled only for silent, and only one at a time, guarded by recheckDue_.
    reach_ = reach;
    if (reach != DaemonReach::silent || recheckDue_)
        return;
    recheckDue_ = true;
    QPointer<SearchSession> self(this);
    s_.dispatcher.mainAfter(silentRecheckSeconds, [self] {
        if (!self)
            return;
        self->recheckDue_ = false;
        // If an answer in the meantime showed the daemon alive, the recheck does nothing.
        if (self->reach_ == DaemonReach::silent)
            self->checkService();
    });
}

void SearchSession::pausedMayHaveChanged() {
    const bool paused = s_.isPaused && s_.isPaused();
    if (paused == paused_)
        return;
    paused_ = paused;
    Q_EMIT pausedChanged();
}

void SearchSession::schedule() {
    // Each keystroke moves the moment on; only the last one's wait ends in a question.
    const quint64 typed = ++typed_;
    QPointer<SearchSession> self(this);
    s_.dispatcher.mainAfter(debounceMs / 1000.0, [self, typed] {
        if (self && typed == self->typed_)
            self->ask();
    });
}

void SearchSession::ask() {
    // One question at a time: the daemon answers them one after another, so a question
    // sent while another is out would only wait behind it. The newest query goes out as
    // soon as the answer is in.
    if (inFlight_) {
        // The newest query is sent once the current answer returns, since ask reads query_ afresh
        // then.
        askAgain_ = true;
        return;
    }
    inFlight_ = true;
    askAgain_ = false;
    // Tags this question, so its answer is applied only if nothing newer was asked or cleared
    // meanwhile.
    const int generation = ++generation_;
    const QString asked = query_;
    const QJsonObject args = searchArguments(asked, app_, *parseSearchPeriod(period_), s_.clock.now(), resultLimit);
    QPointer<SearchSession> self(this);
    const HelperSocketClient socket = s_.socket;
    Dispatcher& dispatcher = s_.dispatcher;
    dispatcher.global(Qos::userInitiated, [self, socket, args, generation, asked, &dispatcher] {
        SocketResult<QJsonObject> answer = socket.ask(QStringLiteral("search"), args);
        dispatcher.main([self, answer = std::move(answer), generation, asked] {
            if (!self)
                return;
            self->inFlight_ = false;
            // A stale answer is dropped, but the in-flight flag is still cleared so the queued
            // query can go out.
            if (generation == self->generation_)
                self->applyAnswer(generation, asked, answer);
            if (self->askAgain_ && isSearchableQuery(self->query_))
                self->ask();
        });
    });
}

void SearchSession::applyAnswer(int generation, const QString& asked, const SocketResult<QJsonObject>& answer) {
    // A daemon still busy past the timeout is alive: what shows stays until it answers a
    // later question.
    if (const SocketError* e = std::get_if<SocketError>(&answer); e && e->kind == SocketError::Kind::timeout)
        return;
    askedQuery_ = asked;
    answeredGeneration_ = generation;
    if (const SocketError* e = std::get_if<SocketError>(&answer)) {
        // A refused query (nothing to search for) is an empty answer, not a dead daemon.
        heard(e->kind == SocketError::Kind::helperError ? DaemonReach::answering : DaemonReach::silent);
        groups_.clear();
    } else {
        heard(DaemonReach::answering);
        // The payload sits under "value". A missing or malformed field yields an empty array and
        // so no results.
        const QJsonObject value = std::get<QJsonObject>(answer).value(QStringLiteral("value")).toObject();
        groups_ = groupByConversation(value.value(QStringLiteral("results")).toArray());
    }
    // Each applied answer moves the selection back to the first row.
    selected_ = groups_.isEmpty() ? -1 : 0;
    // The pause state is read again with each answer.
    pausedMayHaveChanged();
    Q_EMIT resultsChanged();
    Q_EMIT selectedChanged();
}

void SearchSession::readPage(qint64 offset) {
    // Captured so applyPage can tell whether this page still belongs to the open reader.
    const int generation = reader_.generation;
    const QJsonObject args{{QStringLiteral("session_id"), reader_.conversation.sessionId},
                           {QStringLiteral("offset"), offset},
                           {QStringLiteral("limit"), pageSize}};
    QPointer<SearchSession> self(this);
    const HelperSocketClient socket = s_.socket;
    Dispatcher& dispatcher = s_.dispatcher;
    dispatcher.global(Qos::userInitiated, [self, socket, args, generation, &dispatcher] {
        SocketResult<QJsonObject> answer = socket.ask(QStringLiteral("read_session"), args);
        dispatcher.main([self, answer = std::move(answer), generation] {
            if (self)
                self->applyPage(generation, answer);
        });
    });
}

void SearchSession::applyPage(int generation, const SocketResult<QJsonObject>& answer) {
    // Drops pages for a closed reader or one reopened since.
    if (generation != reader_.generation || !reader_.open)
        return;
    reader_.loading = false;
    if (std::holds_alternative<SocketError>(answer)) {
        // An error ends paging: hasMore turns false and loadMore stops.
        reader_.nextOffset.reset();
        Q_EMIT readerChanged();
        return;
    }
    const QJsonObject page = std::get<QJsonObject>(answer).value(QStringLiteral("value")).toObject();
    ++reader_.pagesRead;
    appendMessages(page.value(QStringLiteral("messages")).toArray());
    const QJsonValue next = page.value(QStringLiteral("next_offset"));
    // A null or missing next_offset marks the last page.
    reader_.nextOffset = next.isDouble() ? std::optional<qint64>(next.toInteger()) : std::nullopt;
    // Read on until the match is in, so the reader can show it.
    if (reader_.matchIndex < 0 && reader_.matchSeq >= 0 && reader_.nextOffset &&
        reader_.pagesRead < maxPagesToMatch) {
        reader_.loading = true;
        readPage(*reader_.nextOffset);
    }
    Q_EMIT readerChanged();
}

void SearchSession::appendMessages(const QJsonArray& messages) {
    for (const QJsonValue& v : messages) {
        const QJsonObject m = v.toObject();
        const qint64 seq = m.value(QStringLiteral("seq")).toInteger();
        const bool match = seq == reader_.matchSeq;
        // The index into reader_.messages of the matched message, so the view can scroll to it.
        if (match)
            reader_.matchIndex = static_cast<int>(reader_.messages.size());
        reader_.messages << QVariantMap{{QStringLiteral("seq"), seq},
                                        {QStringLiteral("role"), m.value(QStringLiteral("role")).toString()},
                                        {QStringLiteral("text"), m.value(QStringLiteral("text")).toString()},
                                        {QStringLiteral("match"), match}};
    }
}

QVariantMap SearchSession::reader() const {
    const ConversationHits& c = reader_.conversation;
    return {{QStringLiteral("sessionId"), c.sessionId},
            {QStringLiteral("app"), c.app},
            {QStringLiteral("title"), c.title},
            {QStringLiteral("time"), searchTimeLabel(c.time, s_.clock.now())},
            {QStringLiteral("messages"), reader_.messages},
            {QStringLiteral("matchIndex"), reader_.matchIndex},
            {QStringLiteral("loading"), reader_.loading},
            {QStringLiteral("hasMore"), reader_.nextOffset.has_value()}};
}

QVariantList SearchSession::readerActions() const {
    if (!reader_.open)
        return {};
    const QString& id = reader_.conversation.sessionId;
    // pinned_ also covers pins made in this session, in case the callback does not report them
    // yet.
    const bool pinned = pinned_.contains(id) || (s_.isSessionPinned && s_.isSessionPinned(id));
    QVariantList out{action("copyPrompt", QStringLiteral("Copy recall prompt"), "arrow.uturn.backward"),
                     pinned ? action("pin", QStringLiteral("Pinned"), "checkmark", true)
                     : pinning_ == id ? action("pin", QStringLiteral("Pinning\u2026"), "pin.fill")
                                      : action("pin", QStringLiteral("Pin conversation"), "pin.fill")};
    // Both notes-vault actions appear only when a vault is set.
    if (s_.vaultSet && s_.vaultSet()) {
        const bool hidden = s_.isHiddenFromObsidian && s_.isHiddenFromObsidian(reader_.conversation.sessionId);
        out << action("openInObsidian", QStringLiteral("Open in Obsidian"), "arrow.up.right.square")
            << action("toggleHidden", hidden ? QStringLiteral("Show in Obsidian") : QStringLiteral("Hide from Obsidian"),
                      hidden ? "eye" : "eye.slash");
    }
    return out;
}

void SearchSession::act(const QString& actionId) {
    if (!reader_.open)
        return;
    // A copy, so c stays valid even if a callback changes reader_.
    const ConversationHits c = reader_.conversation;
    if (actionId == QLatin1String("copyPrompt") && s_.copyRecallPrompt) {
        showToast(s_.copyRecallPrompt(c.app, c.title, c.sessionId));
    } else if (actionId == QLatin1String("openInObsidian") && s_.openInObsidian) {
        s_.openInObsidian(c.sessionId);
    } else if (actionId == QLatin1String("toggleHidden") && s_.toggleHiddenFromObsidian) {
        s_.toggleHiddenFromObsidian(c.sessionId);
        // Emitted so the toggle's label and icon flip to the new hidden state.
        Q_EMIT readerChanged();
    } else if (actionId == QLatin1String("pin")) {
        pin(c);
    }
}

void SearchSession::pin(const ConversationHits& c) {
    const bool done = pinned_.contains(c.sessionId) || (s_.isSessionPinned && s_.isSessionPinned(c.sessionId));
    // Only one pin request runs at a time across all conversations. A press during it is ignored.
    if (done || !pinning_.isEmpty())
        return;
    pinning_ = c.sessionId;
    Q_EMIT readerChanged();
    const QJsonObject args{{QStringLiteral("session_id"), c.sessionId},
                           {QStringLiteral("title"), c.title},
                           {QStringLiteral("scope"), QStringLiteral("session")}};
    QPointer<SearchSession> self(this);
    const HelperSocketClient socket = s_.socket;
    Dispatcher& dispatcher = s_.dispatcher;
    dispatcher.global(Qos::userInitiated, [self, socket, args, &dispatcher, id = c.sessionId] {
        // Any error, including a timeout, counts as not pinned.
        const bool pinned = std::holds_alternative<QJsonObject>(socket.ask(QStringLiteral("pin"), args));
        dispatcher.main([self, pinned, id] {
            if (!self)
                return;
            self->pinning_.clear();
            if (pinned) {
                self->pinned_ << id;
                if (self->s_.pinAdded)
                    self->s_.pinAdded();
            }
            self->showToast(pinned ? QStringLiteral("Pinned") : QStringLiteral("Could not pin this conversation"));
            Q_EMIT self->readerChanged();
        });
    });
}

void SearchSession::showToast(const QString& text) {
    // An empty text leaves the current toast in place.
    if (text.isEmpty())
        return;
    toast_ = text;
    // Each toast gets a number, so an older toast's timer cannot clear a newer toast.
    const quint64 generation = ++toastGeneration_;
    Q_EMIT toastChanged();
    // A newer toast replaces this one and clears itself in its own time.
    QPointer<SearchSession> self(this);
    s_.dispatcher.mainAfter(toastSeconds, [self, generation] {
        if (!self || generation != self->toastGeneration_)
            return;
        self->toast_.clear();
        Q_EMIT self->toastChanged();
    });
}

// Fills the window without asking the daemon. Bumping typed_ keeps a pending debounce timer from
// replacing it.
void SearchSession::showFixture(const QString& query, bool reachable, const QList<ConversationHits>& groups) {
    ++typed_;
    query_ = query;
    askedQuery_ = query;
    reach_ = reachable ? DaemonReach::answering : DaemonReach::silent;
    groups_ = groups;
    // The new generation both marks the results as answered and makes any answer in flight be
    // dropped.
    answeredGeneration_ = ++generation_;
    selected_ = groups_.isEmpty() ? -1 : 0;
    Q_EMIT queryChanged();
    Q_EMIT resultsChanged();
    Q_EMIT selectedChanged();
}

void SearchSession::showReaderFixture(const ConversationHits& conversation, const QJsonArray& messages,
                                      qint64 matchSeq) {
    // Opens already filled and not loading, with no next offset, so loadMore does nothing and no
    // page is read.
    reader_ = Reader{true, false, conversation, matchSeq, {}, std::nullopt, -1, reader_.generation + 1, 1};
    appendMessages(messages);
    Q_EMIT readerChanged();
}

} // namespace mimora
