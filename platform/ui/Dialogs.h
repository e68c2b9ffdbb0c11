#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ui {

enum class MessageIcon { None, Information, Question, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// A button a folder chooser shows beside its Cancel button ("New Folder"). When pressed it
// gets the chooser (as the parent of what it shows) and the folder selected at that moment,
// and answers the folder to choose, which closes the chooser, or nothing to keep it open.
struct FolderButton {
    QString caption;
    std::function<std::optional<QString>(QWidget *chooser, const QString &selectedFolder)> pressed;
};

// The standard dialogs a window shows: message boxes, input boxes, folder and file choosers.
// Windows reach them through dialogs(), never through QMessageBox and friends directly, so
// that tests answer them (ScriptedDialogs) and can see what the user was shown.
//
// Every call is modal and returns once the user has answered. Used on the GUI thread only.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box blocking the application's windows until answered.
    virtual MessageAnswer message(QWidget *parent, const QString &caption, const QString &text, MessageIcon icon,
                                  MessageButtons buttons) = 0;
    // One line of text, preset to text; nothing when cancelled.
    virtual std::optional<QString> inputText(QWidget *parent, const QString &caption, const QString &prompt,
                                             const QString &text) = 0;
    // A folder of the file system; nothing when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget *parent, const QString &caption, const QString &startFolder,
                                                const std::optional<FolderButton> &extraButton) = 0;
    // An existing file to read, or a file name to write; nothing when cancelled. The filter is
    // in QFileDialog's form ("Text files (*.txt)").
    virtual std::optional<QString> openFileName(QWidget *parent, const QString &caption, const QString &folder,
                                                const QString &filter) = 0;
    virtual std::optional<QString> saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                                const QString &filter) = 0;
};

// The program's title, which a message box given no caption of its own shows; the
// application's name until a program sets it at start-up.
void setApplicationTitle(const QString &title);
QString applicationTitle();

// The dialogs in use: the real ones unless a DialogsOverride is alive.
Dialogs &dialogs();

// Puts replacement in place of the dialogs for the life of the guard (tests). Guards nest;
// the replacement must outlive the guard.
class DialogsOverride {
public:
    explicit DialogsOverride(Dialogs &replacement);
    ~DialogsOverride();
    DialogsOverride(const DialogsOverride &) = delete;
    DialogsOverride &operator=(const DialogsOverride &) = delete;

private:
    Dialogs *m_previous;
};

} // namespace ui
