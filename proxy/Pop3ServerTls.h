#pragma once

#include "proxy/Pop3ServerSettings.h"

#include <QSslConfiguration>
#include <QString>
#include <QStringList>

namespace proxy {

// The outcome of loading the server's STLS identity: a null identity and the reason when it
// cannot be used, and warnings that do not stop it (a key file others may read, a
// certificate out of its validity period).
struct Pop3TlsLoad {
    Pop3TlsIdentity identity;
    QString error;
    QStringList warnings;
};

// Reads a PEM certificate file (the server's certificate first, any intermediates after it)
// and a PEM private key file without a passphrase, and checks that the key belongs to the
// certificate. Never throws.
Pop3TlsLoad loadPop3TlsIdentity(const QString &certificatePath, const QString &keyPath);

// The server side of TLS 1.2 and later with the identity; clients show no certificate.
QSslConfiguration pop3TlsConfiguration(const Pop3TlsIdentity &identity);

} // namespace proxy
