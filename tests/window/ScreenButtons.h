#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

namespace mimora::test {

// What a person sees of one application, read as a screen reader reads it: over the
// accessibility bus this process was pointed at. Each call reads the tree afresh.
class ScreenButtons {
public:
    explicit ScreenButtons(QString application) : application_(std::move(application)) {}

    // Where the shown control called `name` is on the screen, if one is shown.
    std::optional<QRect> find(const QString& name) const;
    // The names of everything shown, for a message when a control is missing.
    QStringList shownNames() const;

private:
    QString application_;
};

} // namespace mimora::test
