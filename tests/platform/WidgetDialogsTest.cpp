#include "platform/linux/WidgetDialogs.h"
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::TempHome;

namespace {

// Answers the chooser the way a user would, once it is on screen.
std::optional<QString> runChooser(const FileRequest& request, const QString& pick,
                                  std::function<void(QFileDialog&)> answer) {
    QTimer poll;
    poll.setInterval(20);
    bool listed = false;
    QFileSystemModel* watched = nullptr;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The pick is made once the folder's listing has loaded, as it has for a user who
        // sees it: on a busy machine the listing comes late, and a selection made before it
        // is undone when it comes.
        if (auto* model = dialog->findChild<QFileSystemModel*>(); model && !listed) {
            if (watched != model) {
                watched = model;
                QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [&listed] { listed = true; });
            }
            const QModelIndex folder = model->index(dialog->directory().absolutePath());
            if (!model->canFetchMore(folder) && model->rowCount(folder) > 0)
                listed = true;
        }
        if (!listed)
            return;
        // Typed into the file name field, as a person types it (or as a click on it fills
        // it): a selection made in the list depends on where the keyboard focus is.
        if (!pick.isEmpty()) {
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!field)
                return;
            if (field->text() != pick)
                field->setText(pick);
            if (dialog->selectedFiles() != QStringList{pick})
                return;
        }
        poll.stop();
        answer(*dialog);
    });
    poll.start();
    // A chooser left open by a failed answer ends the test instead of hanging it; far
    // longer than any listing takes, so only a real failure meets it.
    QTimer::singleShot(120000, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    return WidgetDialogs().chooseFile(request);
}

// The confirm action, as the confirm button or the Enter key triggers it. (The button
// itself may still be greyed out while the folder's listing loads on a busy machine.)
void confirm(QFileDialog& dialog) {
    QMetaObject::invokeMethod(&dialog, "accept");
}

struct ExportFolder {
    TempHome home;
    QString downloads = home.path() + QStringLiteral("/Downloads");
    QString zip = home.write(QStringLiteral("Downloads/chatgpt-export.zip"), "PK");
    QString folder = downloads + QStringLiteral("/claude-export");
    ExportFolder() { QDir().mkpath(folder); }

    FileRequest request(bool chooseFolders) const {
        FileRequest r;
        r.message = QStringLiteral("Select your export");
        r.prompt = QStringLiteral("Import");
        r.fileSuffixes = {QStringLiteral("json"), QStringLiteral("zip")};
        r.chooseFolders = chooseFolders;
        r.startFolder = downloads;
        return r;
    }
};

} // namespace

TEST(WidgetDialogs, ChooserTakesAnExportFileFromTheStartFolder) {
    ExportFolder f;
    QString shownFolder;
    const auto chosen = runChooser(f.request(true), f.zip, [&](QFileDialog& d) {
        shownFolder = d.directory().absolutePath();
        confirm(d);
    });
    EXPECT_EQ(shownFolder, f.downloads);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, f.zip);
}

TEST(WidgetDialogs, ChooserTakesAFolderOnlyWhereAllowed) {
    ExportFolder f;
    const auto chosen = runChooser(f.request(true), f.folder, [](QFileDialog& d) { confirm(d); });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, f.folder);

    // Without folders a folder is no answer: the chooser stays open on it.
    bool stillOpen = false;
    const auto cancelled = runChooser(f.request(false), QString(), [&](QFileDialog& d) {
        d.selectFile(f.folder);
        confirm(d);
        stillOpen = d.isVisible();
        d.reject();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(cancelled.has_value());
}

TEST(WidgetDialogs, ChoiceListStandsBetweenTheTextAndTheButtons) {
    ChoiceRequest request;
    request.alert.title = "Restore from Backup";
    request.alert.text = "Choose a backup to restore.";
    request.alert.buttons = {"Continue…", "Cancel"};
    request.items = {"4 sessions - 2026-12-01 10:00 - memory-1.db", "1 sessions - unknown date - memory-2.db"};

    QTimer poll;
    poll.setInterval(20);
    QRect list, buttons, text;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        poll.stop();
        auto* combo = box->findChild<QComboBox*>();
        auto* buttonBox = box->findChild<QDialogButtonBox*>();
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(buttonBox, nullptr);
        list = combo->geometry();
        buttons = buttonBox->geometry();
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->text() == request.alert.text)
                text = label->geometry();
        combo->setCurrentIndex(1);
        for (QAbstractButton* b : buttonBox->buttons())
            if (b->text() == "Continue…")
                b->click();
    });
    poll.start();
    const ChoiceAnswer answer = WidgetDialogs().choose(request);
    EXPECT_EQ(answer.button, 0);
    EXPECT_EQ(answer.item, 1);
    ASSERT_TRUE(text.isValid());
    EXPECT_LE(text.bottom(), list.top());
    EXPECT_LE(list.bottom(), buttons.top());
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
