#pragma once

#include "platform/ui/UrlOpener.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>

// The user's browser for the sign-in tests: it follows the authorization address with a
// plain GET and its redirect to the program's loopback listener, as a browser would after
// the user agreed. Runs on the event loop of the flow that opened it.
class BrowserFake : public ui::UrlOpener {
public:
    // How the fake treats the address before it follows it.
    enum class Address { AsGiven, WithoutPkce };

    explicit BrowserFake(Address address = Address::AsGiven) : m_address(address) {}

    bool openUrl(const QUrl &url) override;
    QList<QUrl> opened() const { return m_opened; }

private:
    Address m_address;
    QList<QUrl> m_opened;
    QNetworkAccessManager m_network;
};
