#pragma once

#include "platform/ui/Clipboard.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/UrlOpener.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>

namespace ui {

// One dialog a window showed, as the user would have seen it.
struct ShownDialog {
    enum class Kind { Message, Input, Folder, OpenFile, SaveFile };
    Kind kind = Kind::Message;
    QString caption;
    QString text;        // the message, or the input box's prompt
    QString value;       // the input box's preset text, or the folder or file chooser's start
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    QString extraButton; // the folder chooser's extra button, empty without one
};

// Dialogs for tests: records every dialog shown and answers from queues filled beforehand.
// With nothing queued a message box answers Ok when Ok is its only button, and otherwise
// Cancel (No for a yes/no box); every other dialog is cancelled. Install it with
// DialogsOverride.
class ScriptedDialogs : public Dialogs {
public:
    // Answers of the folder chooser: choose a folder, cancel, or press the extra button
    // while `selected` is selected. A press whose button answers nothing keeps the chooser
    // open for the next queued answer.
    void queueMessageAnswer(MessageAnswer answer) { m_messageAnswers.push_back(answer); }
    void queueInput(const std::optional<QString> &text) { m_inputs.push_back(scripted(text)); }
    void queueFolder(const std::optional<QString> &folder) { m_folders.push_back(scripted(folder)); }
    void queueFolderButtonPress(const QString &selected) { m_folders.push_back({Scripted::Press, selected}); }
    void queueFileName(const std::optional<QString> &path) { m_fileNames.push_back(scripted(path)); }

    // Called as each dialog is shown, before it is answered: the moment a test can look at
    // what the window had done so far.
    std::function<void(const ShownDialog &)> onShown;

    const QList<ShownDialog> &shown() const { return m_shown; }
    QList<ShownDialog> shownMessages() const;
    void clear() { m_shown.clear(); }

    MessageAnswer message(QWidget *parent, const QString &caption, const QString &text, MessageIcon icon,
                          MessageButtons buttons) override;
    std::optional<QString> inputText(QWidget *parent, const QString &caption, const QString &prompt,
                                     const QString &text) override;
    std::optional<QString> chooseFolder(QWidget *parent, const QString &caption, const QString &startFolder,
                                        const std::optional<FolderButton> &extraButton) override;
    std::optional<QString> openFileName(QWidget *parent, const QString &caption, const QString &folder,
                                        const QString &filter) override;
    std::optional<QString> saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                        const QString &filter) override;

private:
    // A queued answer. Kept apart from std::optional, whose copies GCC 12 warns about.
    struct Scripted {
        enum Kind { Give, Cancel, Press };
        Kind kind = Cancel;
        QString text;
    };
    static Scripted scripted(const std::optional<QString> &text)
    {
        return text ? Scripted{Scripted::Give, *text} : Scripted{};
    }
    static std::optional<QString> take(std::deque<Scripted> &queue);

    void record(const ShownDialog &dialog);

    QList<ShownDialog> m_shown;
    std::deque<MessageAnswer> m_messageAnswers;
    std::deque<Scripted> m_inputs;
    std::deque<Scripted> m_folders;
    std::deque<Scripted> m_fileNames;
};

// An opener for tests: records the addresses and answers `succeeds`.
class RecordingUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return succeeds;
    }

    QList<QUrl> opened;
    bool succeeds = true;
};

// A clipboard for tests: holds the text a view put there, or the text the test put there
// for a view to take.
class MemoryClipboard : public Clipboard {
public:
    QString text() const override { return content; }
    void setText(const QString &text) override { content = text; }

    QString content;
};

} // namespace ui
