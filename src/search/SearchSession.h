#pragma once

#include "SearchRules.h"
#include "backend/HelperSocketClient.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>

namespace mimora {

class Clock;
class Dispatcher;

// What a search session needs from the rest of the application.
struct SearchServices {
    Dispatcher& dispatcher;
    const Clock& clock;
    HelperSocketClient socket;
    std::function<bool()> isPaused;
    // Whether the capture service is installed; without an answer it counts as set up.
    std::function<bool()> isSetUp;
    // The Brief's actions on one conversation; copying answers the words that say it did.
    std::function<QString(const QString& app, const QString& title, const QString& sessionId)> copyRecallPrompt;
    std::function<bool()> vaultSet;
    std::function<bool(const QString& sessionId)> isHiddenFromObsidian;
    std::function<void(const QString& sessionId)> openInObsidian;
    std::function<void(const QString& sessionId)> toggleHiddenFromObsidian;
    // Whether the whole conversation is pinned already, and the word that a pin was added.
    std::function<bool(const QString& sessionId)> isSessionPinned;
    std::function<void()> pinAdded;
};

// The search window's state: the query as typed, its filters, the daemon's answer
// grouped by conversation, the selection, and the reader of one conversation. Typing
// only moves a short wait on (no timer runs while nobody types); when it ends, one socket question goes out on a worker
// and an answer that a later query overtook is dropped.
class SearchSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString app READ app WRITE setApp NOTIFY filtersChanged)
    Q_PROPERTY(QString period READ period WRITE setPeriod NOTIFY filtersChanged)
    Q_PROPERTY(QStringList appChoices READ appChoices CONSTANT)
    Q_PROPERTY(QString screen READ screen NOTIFY resultsChanged)
    Q_PROPERTY(QString messageTitle READ messageTitle NOTIFY resultsChanged)
    Q_PROPERTY(QString messageDetail READ messageDetail NOTIFY resultsChanged)
    Q_PROPERTY(QString pausedNote READ pausedNote NOTIFY pausedChanged)
    Q_PROPERTY(QVariantList conversations READ conversations NOTIFY resultsChanged)
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool readerOpen READ readerOpen NOTIFY readerChanged)
    Q_PROPERTY(QVariantMap reader READ reader NOTIFY readerChanged)
    Q_PROPERTY(QVariantList readerActions READ readerActions NOTIFY readerChanged)
    Q_PROPERTY(QString toast READ toast NOTIFY toastChanged)

public:
    // Short enough that the answer is painted within a tenth of a second of the last
    // keystroke, long enough to let a burst of typing through as one question.
    static constexpr int debounceMs = 60;
    static constexpr int resultLimit = 50;
    static constexpr int pageSize = 40;
    // Pages read ahead at most to reach the match of a long conversation.
    static constexpr int maxPagesToMatch = 25;
    // How long a toast stays, as the popover's do.
    static constexpr double toastSeconds = 2.0;
    // While the daemon does not answer, how often the open window asks whether it does
    // now: one connection attempt, so the window notices the service coming up unasked.
    static constexpr double silentRecheckSeconds = 2.0;

    explicit SearchSession(SearchServices services, QObject* parent = nullptr);
    ~SearchSession() override;

    QString query() const { return query_; }
    void setQuery(const QString& query);
    QString app() const { return app_; }
    void setApp(const QString& app);
    QString period() const { return period_; }
    void setPeriod(const QString& period);
    QStringList appChoices() const;

    QString screen() const;
    QString messageTitle() const;
    QString messageDetail() const;
    QString pausedNote() const;
    QVariantList conversations() const;
    const QList<ConversationHits>& groups() const { return groups_; }
    int selected() const { return selected_; }
    void setSelected(int row);
    bool readerOpen() const { return reader_.open; }
    QVariantMap reader() const;
    QVariantList readerActions() const;
    QString toast() const { return toast_; }

    // Keyboard: the arrows move the selection, Enter opens it, Esc backs out one step
    // (reader, then query); answers whether Esc did something.
    Q_INVOKABLE void move(int delta);
    Q_INVOKABLE void openSelected();
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void closeReader();
    Q_INVOKABLE bool back();
    // Esc with nothing left to back out of: the window closes.
    Q_INVOKABLE void requestClose() { Q_EMIT closeRequested(); }
    // Ctrl+Q: Mimora quits from here as from the popover.
    Q_INVOKABLE void requestQuit() { Q_EMIT quitRequested(); }
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void act(const QString& actionId);
    // Asks again now, as after a change of the pause or the daemon coming back.
    Q_INVOKABLE void searchNow();
    void pausedMayHaveChanged();
    // Finds out whether the daemon answers: the query's search when there is one, else a
    // small question of its own. The window does so when it opens.
    void checkService();
    // The service's setup or state changed: the screen follows, and the daemon is asked.
    void serviceMayHaveChanged();

    // The state of a fixed picture, for renders and view tests: no question is asked.
    void showFixture(const QString& query, bool reachable, const QList<ConversationHits>& groups);
    void showReaderFixture(const ConversationHits& conversation, const QJsonArray& messages, qint64 matchSeq);

Q_SIGNALS:
    void queryChanged();
    void filtersChanged();
    void resultsChanged();
    void selectedChanged();
    void readerChanged();
    void pausedChanged();
    void toastChanged();
    void closeRequested();
    void quitRequested();

private:
    struct Reader {
        bool open = false;
        bool loading = false;
        ConversationHits conversation;
        qint64 matchSeq = -1;
        QVariantList messages;
        std::optional<qint64> nextOffset;
        int matchIndex = -1;
        int generation = 0;
        int pagesRead = 0;
    };

    SearchScreen currentScreen() const;
    void schedule();
    void ask();
    void applyAnswer(int generation, const QString& asked, const SocketResult<QJsonObject>& answer);
    void readPage(qint64 offset);
    void applyPage(int generation, const SocketResult<QJsonObject>& answer);
    void appendMessages(const QJsonArray& messages);
    void probe();
    void heard(DaemonReach reach);
    void showToast(const QString& text);
    void pin(const ConversationHits& conversation);

    SearchServices s_;
    QString query_;
    QString app_;
    QString period_ = QStringLiteral("any");
    quint64 typed_ = 0;
    bool inFlight_ = false;
    bool askAgain_ = false;
    int generation_ = 0;
    int answeredGeneration_ = -1;
    DaemonReach reach_ = DaemonReach::unknown;
    bool probing_ = false;
    bool recheckDue_ = false;
    QString askedQuery_;
    QList<ConversationHits> groups_;
    int selected_ = -1;
    Reader reader_;
    bool paused_ = false;
    QString toast_;
    quint64 toastGeneration_ = 0;
    // Conversations pinned from this window, and the one being pinned.
    QStringList pinned_;
    QString pinning_;
};

} // namespace mimora
