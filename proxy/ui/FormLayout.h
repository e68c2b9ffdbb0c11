#pragma once

#include "platform/ui/FormLayout.h"

#include <limits>

class QSpinBox;
class QWidget;

namespace proxy {

// The builders shared with the desktop client's forms.
using ui::buttonRow;
using ui::maskedEdit;
using ui::namedButton;
using ui::namedEdit;
using ui::namedLabel;

// Every TCP port a server can listen on or be reached at.
constexpr int LowestPort = 1;
constexpr int HighestPort = std::numeric_limits<quint16>::max();

// A field for a TCP port, offering LowestPort to HighestPort.
QSpinBox *portBox(QWidget *parent, const char *name);

} // namespace proxy
