// A window laid out like a browser on a chat site, for the capture tests: an address bar,
// a page (an accessible document) with speaker labels and turns, a message box holding an
// unsent draft and a password field. It reads commands on standard input:
//   user <text> | assistant <text>   add a turn to the page
//   more <text>                      the last turn goes on (a reply streaming in)
//   address <text>                   change what the address bar shows
//   quit
// and prints "shown <n>" after each turn is on screen. A third argument "silent" makes a
// page that sends no accessibility events: its changes are seen only by reading it.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdio>
#include <unistd.h>

namespace {

class Page : public QWidget {
public:
    using QWidget::QWidget;
};

QAccessibleInterface* pageAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("Page") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::WebDocument);
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QAccessible::installFactory(pageAccessible);
    const QStringList args = app.arguments();
    const QString address = args.value(1);
    const QString title = args.value(2, QStringLiteral("New chat - claude.ai"));
    if (args.value(3) == QLatin1String("silent"))
        QAccessible::installUpdateHandler([](QAccessibleEvent*) {});

    QMainWindow window;
    window.setWindowTitle(title);
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    auto* bar = new QLineEdit(address);
    bar->setAccessibleName(QStringLiteral("Address and search bar"));
    outer->addWidget(bar);
    auto* page = new Page;
    page->setObjectName(QStringLiteral("Page"));
    page->setAccessibleName(title);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Recents: planning the garden")));
    auto* thread = new QWidget;
    auto* turns = new QVBoxLayout(thread);
    layout->addWidget(thread);
    auto* draft = new QTextEdit(QStringLiteral("an unsent draft, never to be stored"));
    auto* password = new QLineEdit(QStringLiteral("hunter2-password-secret"));
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName(QStringLiteral("Password"));
    // The message box and a password field follow the turns inside the page, as on the
    // sites.
    layout->addStretch();
    layout->addWidget(draft);
    layout->addWidget(password);
    outer->addWidget(page, 1);
    window.setCentralWidget(central);
    window.resize(600, 800);
    window.show();

    int shown = 0;
    QLabel* lastTurn = nullptr;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    const auto command = [&](const QString& line) {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("quit")) {
            app.quit();
        } else if (verb == QLatin1String("address")) {
            bar->setText(rest);
        } else if (verb == QLatin1String("user") || verb == QLatin1String("assistant")) {
            const QString speaker = verb == QLatin1String("user") ? QStringLiteral("You said:")
                                                                  : QStringLiteral("Claude said:");
            turns->addWidget(new QLabel(speaker));
            lastTurn = new QLabel(rest);
            turns->addWidget(lastTurn);
            app.processEvents();
            std::printf("shown %d\n", ++shown);
            std::fflush(stdout);
        } else if (verb == QLatin1String("more") && lastTurn) {
            lastTurn->setText(lastTurn->text() + QLatin1Char(' ') + rest);
            app.processEvents();
            std::printf("grown %d\n", shown);
            std::fflush(stdout);
        }
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            command(line);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
