/*
 * Answers each dialog call from a queue the test filled, after recording what would have been
 * shown and calling onShown. Message boxes pop MessageAnswer values; input boxes, folder choosers
 * and file choosers pop Scripted entries through take, where Give yields its text and anything
 * else cancels. Open and save choosers share one queue, so their answers are consumed in call
 * order across both.
 */
#include "platform/ui/ScriptedDialogs.h"

namespace ui {

namespace {

MessageAnswer unscriptedAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
        break;
    }
    return MessageAnswer::Cancel;
}

} // namespace

std::optional<QString> ScriptedDialogs::take(std::deque<Scripted> &queue)
{
    if (queue.empty())
        return std::nullopt;
    // Popped even when it cancels, so each queued entry answers exactly one dialog.
    const Scripted answer = queue.front();
    queue.pop_front();
    if (answer.kind != Scripted::Give)
        return std::nullopt;
    return answer.text;
}

QList<ShownDialog> ScriptedDialogs::shownMessages() const
{
    QList<ShownDialog> messages;
    for (const ShownDialog &dialog : m_shown) {
        // Filters m_shown by kind, keeping the order in which the dialogs were shown.
        if (dialog.kind == ShownDialog::Kind::Message)
            messages.append(dialog);
    }
    return messages;
}

void ScriptedDialogs::record(const ShownDialog &dialog)
{
    m_shown.append(dialog);
    if (onShown)
        onShown(dialog);
}

MessageAnswer ScriptedDialogs::message(QWidget *, const QString &caption, const QString &text, MessageIcon icon,
                                       MessageButtons buttons)
{
    // Recording comes first in every method, so onShown runs before the answer is taken and a
    // handler may still queue that answer.
    record({ShownDialog::Kind::Message, caption, text, {}, icon, buttons, {}});
    if (m_messageAnswers.empty())
        return unscriptedAnswer(buttons);
    const MessageAnswer answer = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::inputText(QWidget *, const QString &caption, const QString &prompt,
                                                  const QString &text)
{
    record({ShownDialog::Kind::Input, caption, prompt, text, MessageIcon::None, MessageButtons::OkCancel, {}});
    return take(m_inputs);
}

std::optional<QString> ScriptedDialogs::chooseFolder(QWidget *parent, const QString &caption,
                                                     const QString &startFolder,
                                                     const std::optional<FolderButton> &extraButton)
{
    record({ShownDialog::Kind::Folder, caption, {}, startFolder, MessageIcon::None, MessageButtons::OkCancel,
            extraButton ? extraButton->caption : QString()});
    // Leading Press entries are played in turn: each calls the button's pressed with the queued
    // selection, and the first non-empty answer closes the chooser. Without an extra button a
    // press is dropped. For example, with Press("/a"), Press("/b"), Give("/c") queued and pressed
    // answering nothing, the result is "/c".
    while (!m_folders.empty() && m_folders.front().kind == Scripted::Press) {
        const QString selected = m_folders.front().text;
        m_folders.pop_front();
        if (!extraButton)
            continue;
        if (std::optional<QString> folder = extraButton->pressed(parent, selected))
            return folder;
    }
    return take(m_folders);
}

std::optional<QString> ScriptedDialogs::openFileName(QWidget *, const QString &caption, const QString &folder,
                                                     const QString &filter)
{
    record({ShownDialog::Kind::OpenFile, caption, filter, folder, MessageIcon::None, MessageButtons::OkCancel, {}});
    return take(m_fileNames);
}

std::optional<QString> ScriptedDialogs::saveFileName(QWidget *, const QString &caption, const QString &folder,
                                                     const QString &filter)
{
    record({ShownDialog::Kind::SaveFile, caption, filter, folder, MessageIcon::None, MessageButtons::OkCancel, {}});
    return take(m_fileNames);
}

} // namespace ui
