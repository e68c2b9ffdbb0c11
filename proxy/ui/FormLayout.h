#pragma once

#include <QHBoxLayout>
#include <QList>
#include <QString>

#include <limits>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace proxy {

// Small builders for the proxy's forms. Every widget that shows a caption gets its object
// name, as the translator keys its text by it.
QLabel *namedLabel(QWidget *parent, const char *name, const QString &text);
QPushButton *namedButton(QWidget *parent, const char *name, const QString &text);
QLineEdit *namedEdit(QWidget *parent, const char *name);
QLineEdit *maskedEdit(QWidget *parent, const char *name);

// Every TCP port a server can listen on or be reached at.
constexpr int LowestPort = 1;
constexpr int HighestPort = std::numeric_limits<quint16>::max();

// A field for a TCP port, offering LowestPort to HighestPort.
QSpinBox *portBox(QWidget *parent, const char *name);

// A row of buttons pushed to the right edge.
QHBoxLayout *buttonRow(const QList<QPushButton *> &buttons);

} // namespace proxy
