#pragma once

#include <QString>

namespace ui {

// The system clipboard's text. Views use clipboard(), never QGuiApplication::clipboard(), so
// that tests put a clipboard of their own in its place and read what a view copied.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

// The clipboard in use: the system's unless a ClipboardOverride is alive.
Clipboard &clipboard();

// Puts replacement in place of the clipboard for the life of the guard (tests). Guards nest;
// the replacement must outlive the guard.
class ClipboardOverride {
public:
    explicit ClipboardOverride(Clipboard &replacement);
    ~ClipboardOverride();
    ClipboardOverride(const ClipboardOverride &) = delete;
    ClipboardOverride &operator=(const ClipboardOverride &) = delete;

private:
    Clipboard *m_previous;
};

} // namespace ui
