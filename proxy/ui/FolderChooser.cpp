/*
 * Opens the folder dialog for choosing a message folder, starting at startFolder's nearest
 * existing folder, and gives it a "New Folder" button. The button's handler asks for a name,
 * creates that folder under the one selected in the dialog, and returns its cleaned path. Both
 * helpers take their texts from the one translator passed in, which the button's lambda holds by
 * reference.
 */
#include "proxy/ui/FolderChooser.h"

#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace proxy {

namespace {

// Returns the created folder's cleaned path. Returns nothing when the name prompt is cancelled, or
// when mkpath fails, which first shows an error message.
std::optional<QString> createFolderIn(QWidget *chooser, const i18n::TTranslator &translator,
                                      const QString &selectedFolder)
{
    const std::optional<QString> name = ui::dialogs().inputText(
        chooser, translator.Translate(QStringLiteral("AccountForm.CreateFolderCaption"), QStringLiteral("Create new folder")),
        translator.Translate(QStringLiteral("AccountForm.CreateFolderPrompt"), QStringLiteral("Name")),
        translator.Translate(QStringLiteral("AccountForm.CreateFolderDefault"), QStringLiteral("New Folder")));
    if (!name)
        return std::nullopt;
    // filePath uses an absolute name as it stands. A relative name such as "a/b" lands under
    // selectedFolder, and mkpath creates both levels.
    const QString folder = QDir(selectedFolder).filePath(*name);
    // mkpath also succeeds when the folder already exists, so an existing name is simply chosen.
    if (QDir().mkpath(folder))
        return QDir::cleanPath(folder);
    ui::dialogs().message(chooser, translator.Translate(QStringLiteral("AccountForm.ErrorCaption"), QStringLiteral("Error")),
                          translator.Translate(QStringLiteral("AccountForm.CantCreateFolder"), QStringLiteral("Can't create folder")),
                          ui::MessageIcon::Error, ui::MessageButtons::Ok);
    return std::nullopt;
}

// Climbs parent by parent to the first existing folder. For "/data/mail/new/sub", where only
// "/data/mail" exists, it tries "/data/mail/new" and returns "/data/mail". A relative name ends at
// ".".
QString existingFolderAtOrAbove(const QString &folder, const QString &fallbackFolder)
{
    // An empty folder goes straight to the fallback, with no walk.
    if (folder.isEmpty())
        return fallbackFolder;
    QString current = QDir::cleanPath(folder);
    while (!QFileInfo(current).isDir()) {
        const QString parent = QFileInfo(current).path();
        // path() of a root returns the root itself, so reaching it without finding a folder ends
        // the loop with the fallback.
        if (parent == current)
            return fallbackFolder;
        current = parent;
    }
    return current;
}

} // namespace

std::optional<QString> chooseMessageFolder(QWidget *owner, const i18n::TTranslator &translator,
                                           const QString &startFolder, const QString &fallbackFolder)
{
    // The lambda holds translator by reference, so the button must not be used after this call
    // returns.
    ui::FolderButton newFolder{
        translator.Translate(QStringLiteral("AccountForm.NewFolderButton"), QStringLiteral("New Folder")),
        [&translator](QWidget *chooser, const QString &selected) { return createFolderIn(chooser, translator, selected); }};
    // An empty title is passed, so the dialog has none.
    return ui::dialogs().chooseFolder(owner, QString(), existingFolderAtOrAbove(startFolder, fallbackFolder),
                                      newFolder);
}

} // namespace proxy
