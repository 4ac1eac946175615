#include "QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace mimora {

void QtClipboard::setText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // Clearing first drops any other formats an earlier owner offered beside the text.
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

} // namespace mimora
