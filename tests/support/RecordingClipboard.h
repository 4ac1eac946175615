#pragma once

#include "platform/Clipboard.h"

#include <QStringList>

namespace mimora::test {

// A clipboard that keeps every text written to it, oldest first.
class RecordingClipboard final : public Clipboard {
public:
    QStringList texts;

    void setText(const QString& text) override { texts << text; }
    QString current() const { return texts.isEmpty() ? QString() : texts.last(); }
};

} // namespace mimora::test
