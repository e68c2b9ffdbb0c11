#pragma once

#include <QHBoxLayout>
#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ui {

// Small builders for the programs' forms. Every widget that shows a caption gets its object
// name, as the translator keys its text by it.
QLabel *namedLabel(QWidget *parent, const char *name, const QString &text);
QPushButton *namedButton(QWidget *parent, const char *name, const QString &text);
QLineEdit *namedEdit(QWidget *parent, const char *name);
QLineEdit *maskedEdit(QWidget *parent, const char *name);
// A masked edit showing "*" for each character typed, whatever the style's own mask.
QLineEdit *asteriskEdit(QWidget *parent, const char *name);

// A row of buttons pushed to the right edge.
QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons);

} // namespace ui
