#include "WidgetDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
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
    // A message box lays itself out on a grid; the list goes under the texts.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addWidget(list, grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    return {static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()))), list->currentIndex()};
}

std::optional<QString> WidgetDialogs::chooseFile(const FileRequest& request) {
    QFileDialog dialog(nullptr, request.title, request.startFolder);
    dialog.setLabelText(QFileDialog::Accept, request.prompt.isEmpty() ? QStringLiteral("Open") : request.prompt);
    dialog.setFileMode(request.chooseFolders ? QFileDialog::Directory : QFileDialog::ExistingFile);
    // Folders stay choosable while files are shown: the plain Qt dialog can do both.
    dialog.setOption(QFileDialog::DontUseNativeDialog, request.chooseFolders);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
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
