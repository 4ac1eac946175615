#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mimora {

enum class AlertStyle { informational, warning, critical };

// A modal alert; `buttons` from left to right in reading order, the first the default.
struct AlertRequest {
    QString title;
    QString text;
    AlertStyle style = AlertStyle::informational;
    QStringList buttons{QStringLiteral("OK")};
};

// An alert that also offers a pop-up list; the first item starts selected.
struct ChoiceRequest {
    AlertRequest alert;
    QStringList items;
    int popupWidth = 460;
    int popupHeight = 32;
};

struct ChoiceAnswer {
    int button = -1; // index into the buttons; -1 when dismissed otherwise
    int item = -1;   // index of the selected item
};

// An open panel for one file or folder.
struct FileRequest {
    QString title;
    QString message;
    QString prompt;             // the confirm button's text
    QStringList fileSuffixes;   // files that may be chosen; empty: any
    bool chooseFolders = false; // folders may be chosen too
    bool foldersOnly = false;   // only folders may be chosen; the message is shown beside them
    QString startFolder;
};

// The system's modal dialogs. Every call blocks the main thread until answered.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The index of the button that ended the alert; -1 when it was dismissed otherwise.
    virtual int alert(const AlertRequest& request) = 0;
    virtual ChoiceAnswer choose(const ChoiceRequest& request) = 0;
    // The chosen path, or none when cancelled.
    virtual std::optional<QString> chooseFile(const FileRequest& request) = 0;
};

} // namespace mimora
