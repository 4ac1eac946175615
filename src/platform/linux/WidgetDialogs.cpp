#include "WidgetDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace mimora {

namespace {

QMessageBox::Icon iconFor(AlertStyle style) {
    switch (style) {
    case AlertStyle::informational:
        return QMessageBox::Information;
    case AlertStyle::warning:
        return QMessageBox::Warning;
    case AlertStyle::critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// Builds the box and returns the buttons in request order.
QList<QPushButton*> setUp(QMessageBox& box, const AlertRequest& request) {
    box.setIcon(iconFor(request.style));
    box.setWindowTitle(QApplication::applicationName());
    box.setText(request.title);
    box.setInformativeText(request.text);
    box.setWindowModality(Qt::ApplicationModal);
    QList<QPushButton*> buttons;
    for (int i = 0; i < request.buttons.size(); ++i) {
        // The last of several buttons cancels; the first is the default.
        const auto role = i > 0 && i == request.buttons.size() - 1 ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        buttons << box.addButton(request.buttons[i], role);
    }
    if (!buttons.isEmpty())
        box.setDefaultButton(buttons.first());
    return buttons;
}

} // namespace

int WidgetDialogs::alert(const AlertRequest& request) {
    QMessageBox box;
    const QList<QPushButton*> buttons = setUp(box, request);
    box.exec();
    return static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

ChoiceAnswer WidgetDialogs::choose(const ChoiceRequest& request) {
    QMessageBox box;
    const QList<QPushButton*> buttons = setUp(box, request.alert);
    auto* list = new QComboBox(&box);
    list->addItems(request.items);
    list->setFixedSize(request.popupWidth, request.popupHeight);
    list->setCurrentIndex(request.items.isEmpty() ? -1 : 0);
    // A message box lays itself out on a grid with its buttons in the last row; the list
    // goes between the texts and the buttons, which move one row down.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        auto* buttonBox = box.findChild<QDialogButtonBox*>();
        const int at = buttonBox ? grid->indexOf(buttonBox) : -1;
        if (at >= 0) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
            grid->removeWidget(buttonBox);
            grid->addWidget(list, row, column, 1, columnSpan);
            grid->addWidget(buttonBox, row + 1, column, rowSpan, columnSpan);
        } else {
            grid->addWidget(list, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    box.exec();
    return {static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()))), list->currentIndex()};
}

namespace {

// Qt's file modes take either files or folders. This chooser takes a file of the allowed
// kinds and, where the request allows folders, the folder selected when the confirm button
// is pressed (a double click still opens a folder to look inside).
// Qt's own folder dialog, with the request's message under the list: the desktop's
// dialog has no place for one.
std::optional<QString> chooseFolder(const FileRequest& request) {
    QFileDialog dialog(nullptr, request.title.isEmpty() ? request.prompt : request.title, request.startFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, request.prompt.isEmpty() ? QStringLiteral("Choose") : request.prompt);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!request.message.isEmpty()) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* label = new QLabel(request.message, &dialog);
            label->setWordWrap(true);
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

class FileOrFolderDialog final : public QFileDialog {
public:
    FileOrFolderDialog(const FileRequest& request)
        : QFileDialog(nullptr, request.title.isEmpty() ? request.message : request.title, request.startFolder),
          chooseFolders_(request.chooseFolders) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && chooseFolders_ && QFileInfo(chosen.first()).isDir()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    bool chooseFolders_;
};

} // namespace

std::optional<QString> WidgetDialogs::chooseFile(const FileRequest& request) {
    if (request.foldersOnly)
        return chooseFolder(request);
    FileOrFolderDialog dialog(request);
    // The desktop's own dialog cannot be told to take a folder as well as a file.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, request.prompt.isEmpty() ? QStringLiteral("Open") : request.prompt);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!request.fileSuffixes.isEmpty()) {
        QStringList patterns;
        for (const QString& suffix : request.fileSuffixes)
            patterns << QStringLiteral("*.") + suffix;
        dialog.setNameFilter(request.message + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                             QLatin1Char(')'));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace mimora
