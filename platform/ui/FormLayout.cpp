/*
 * Creates form widgets parented to the given widget and names each from a Latin-1 C string; the
 * edit builders stack, asteriskEdit on maskedEdit on namedEdit.
 */
#include "platform/ui/FormLayout.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

QLabel *namedLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton *namedButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Not auto-default, so pressing Enter in a dialog does not trigger this button merely because
    // it has focus.
    button->setAutoDefault(false);
    return button;
}

QLineEdit *namedEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLineEdit *maskedEdit(QWidget *parent, const char *name)
{
    QLineEdit *edit = namedEdit(parent, name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLineEdit *asteriskEdit(QWidget *parent, const char *name)
{
    QLineEdit *edit = maskedEdit(parent, name);
    // 42 is '*': the style sheet property takes the character's code
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return edit;
}

QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    // The leading stretch takes the spare width, so the buttons sit at the right in list order.
    row->addStretch();
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}

} // namespace ui
