/*
 * Declares the Qt-widget implementation of the Dialogs interface, overriding its five dialogs.
 * Each override takes a parent widget and a caption. message hands back a MessageAnswer for the
 * given icon and buttons. The text prompt, the folder chooser and the open and save file choosers
 * each return a std::optional<QString>, so callers must handle the case where it holds no text.
 */
#pragma once

#include "platform/ui/Dialogs.h"

namespace ui {

// The real dialogs, built on Qt's QMessageBox, QInputDialog and QFileDialog.
class WidgetDialogs : public Dialogs {
public:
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
};

} // namespace ui
