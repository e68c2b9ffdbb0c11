#pragma once

class QUrl;

namespace ui {

// Opens documents and web addresses in the programs the desktop has for them (a web page
// or a local HTML file in the browser). Windows use urlOpener(), so that tests can see what
// would have been opened.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether a program could be asked to open it.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The opener in use: the desktop's unless a UrlOpenerOverride is alive.
UrlOpener &urlOpener();

// Puts replacement in place of the opener for the life of the guard (tests).
class UrlOpenerOverride {
public:
    explicit UrlOpenerOverride(UrlOpener &replacement);
    ~UrlOpenerOverride();
    UrlOpenerOverride(const UrlOpenerOverride &) = delete;
    UrlOpenerOverride &operator=(const UrlOpenerOverride &) = delete;

private:
    UrlOpener *m_previous;
};

} // namespace ui
