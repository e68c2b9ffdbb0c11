#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace i18n {
class TTranslator;
}

namespace proxy {

// The account editor's folder chooser: the folder dialog without a title, with a button
// "New Folder" that asks for a name, creates that folder inside the selected one (with every
// missing parent) and ends the dialog with it chosen. A folder that cannot be created is
// reported ("Can't create folder") and the dialog stays open. Nothing when cancelled.
//
// The dialog opens in startFolder, or in its nearest folder that exists (a proposed folder
// is made only by OK), or in fallbackFolder.
std::optional<QString> chooseMessageFolder(QWidget *owner, const i18n::TTranslator &translator,
                                           const QString &startFolder, const QString &fallbackFolder);

} // namespace proxy
