#include "platform/ui/WidgetDialogs.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

MessageAnswer answerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        return MessageAnswer::Cancel;
    }
}

std::optional<QString> chosen(const QString &path)
{
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// The folder the chooser points at now: the selected one, or the one it shows.
QString selectedFolder(const QFileDialog &dialog)
{
    const QStringList selected = dialog.selectedFiles();
    return selected.isEmpty() ? dialog.directory().absolutePath() : selected.first();
}

// Adds the extra button on the line of the chooser's own buttons, at the far side from
// Cancel: the help role is laid out there by every platform style.
void addFolderButton(QFileDialog &dialog, const FolderButton &extra, std::optional<QString> &result)
{
    auto *box = dialog.findChild<QDialogButtonBox *>();
    if (!box)
        return;
    QPushButton *button = box->addButton(extra.caption, QDialogButtonBox::HelpRole);
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &extra, &result] {
        if (std::optional<QString> folder = extra.pressed(&dialog, selectedFolder(dialog))) {
            result = std::move(folder);
            static_cast<QDialog &>(dialog).done(QDialog::Accepted);
        }
    });
}

// Window managers cut a caption that is wider than its small dialog; what the decorations
// take besides the text is a guess that holds for the common ones.
constexpr int TitleDecorationPx = 120;

int widthForCaption(const QWidget &dialog, const QString &caption)
{
    return dialog.fontMetrics().horizontalAdvance(caption) + TitleDecorationPx;
}

} // namespace

MessageAnswer WidgetDialogs::message(QWidget *parent, const QString &caption, const QString &text,
                                     MessageIcon icon, MessageButtons buttons)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QString title = caption.isEmpty() ? applicationTitle() : caption;
    QMessageBox box(boxIcon(icon), title, shown, boxButtons(buttons), parent);
    box.setWindowModality(Qt::ApplicationModal);
    // a message box sizes itself to its text; a spacer row makes room for the caption
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        grid->addItem(new QSpacerItem(widthForCaption(box, title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return answerOf(box.exec());
}

std::optional<QString> WidgetDialogs::inputText(QWidget *parent, const QString &caption, const QString &prompt,
                                                const QString &text)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(text);
    // the dialog's layout fixes its size from its contents, so the room goes to the text field
    if (auto *field = dialog.findChild<QLineEdit *>())
        field->setMinimumWidth(widthForCaption(dialog, caption));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> WidgetDialogs::chooseFolder(QWidget *parent, const QString &caption,
                                                   const QString &startFolder,
                                                   const std::optional<FolderButton> &extraButton)
{
    QFileDialog dialog(parent, caption, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    std::optional<QString> pressedResult;
    if (extraButton)
        addFolderButton(dialog, *extraButton, pressedResult);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (pressedResult)
        return pressedResult;
    return chosen(selectedFolder(dialog));
}

std::optional<QString> WidgetDialogs::openFileName(QWidget *parent, const QString &caption, const QString &folder,
                                                   const QString &filter)
{
    return chosen(QFileDialog::getOpenFileName(parent, caption, folder, filter));
}

std::optional<QString> WidgetDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                                   const QString &filter)
{
    return chosen(QFileDialog::getSaveFileName(parent, caption, folder, filter));
}

} // namespace ui
