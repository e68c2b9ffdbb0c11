/*
 * Shared set-up for the OAuth sign-in tests: a temporary data folder with its own key file, and a
 * provider that points at a local authorization server with scopes "mail" and "offline_access".
 * Tests run the sign-in through signInWith or signIn, which install a fake browser as the URL
 * opener. They then inspect the store and the raw token file under the same provider name and
 * login. TearDown clears the key file setting so later tests do not use this folder's key.
 */
#pragma once

#include "BrowserFake.h"
#include "integration/support/AuthorizationServer.h"
#include "integration/support/QtPrinters.h"
#include "integration/support/ServerSupport.h"
#include "platform/oauth/AccessTokens.h"
#include "platform/oauth/OAuthError.h"
#include "platform/oauth/TokenStore.h"
#include "platform/os/PrivateFiles.h"
#include "platform/secrets/Secrets.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// A data folder, a key file and a provider at a local authorization server.
class OAuthFixture : public ::testing::Test {
protected:
    static constexpr int FlowTimeoutMs = 20000;
    inline static const QString Login = QStringLiteral("user@example.org");

    void SetUp() override
    {
        os::makeNewFilesPrivate();
        ASSERT_TRUE(dir.isValid());
        secrets::setKeyFile(dir.filePath(QStringLiteral("config/secret.key")));
        provider.name = QStringLiteral("Local");
        provider.authorizationUrl = server.url(QStringLiteral("/authorize"));
        provider.tokenUrl = server.url(QStringLiteral("/token"));
        provider.clientId = QStringLiteral("sorvex-test-client");
        provider.scopes = {QStringLiteral("mail"), QStringLiteral("offline_access")};
    }

    void TearDown() override { secrets::setKeyFile(QString()); }

    // The browser sign-in with `browser`; the error it ended with, if any.
    std::optional<oauth::OAuthError> signInWith(BrowserFake &browser)
    {
        const ui::UrlOpenerOverride opener(browser);
        try {
            oauth::signIn(dir.path(), provider, Login, FlowTimeoutMs);
        } catch (const oauth::OAuthError &e) {
            // The error comes back as a value so tests can check its kind and message; other
            // exceptions still propagate.
            return e;
        }
        return std::nullopt;
    }

    void signIn(QJsonObject mode = {})
    {
        server.setMode(mode);
        BrowserFake browser;
        const std::optional<oauth::OAuthError> error = signInWith(browser);
        // A failed ASSERT in this void helper only returns from it; the calling test goes on
        // unless it checks for a fatal failure.
        ASSERT_FALSE(error) << error->what();
    }

    std::optional<oauth::TokenSet> stored() const { return oauth::TokenStore(dir.path()).find({provider.name, Login}); }

    QByteArray tokenFile() const
    {
        QFile file(oauth::TokenStore(dir.path()).path());
        // A missing or unreadable file reads as empty, which fails the protected-prefix check
        // instead of throwing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What the user would read: the message must name no token, code, verifier or secret
    // the server handed out or was sent.
    void expectNoSecretIn(const QString &message) const
    {
        // Covers every request the server recorded, so values sent only in failed flows are
        // checked too.
        for (const auto &request : server.requests()) {
            for (const QString &name : {QStringLiteral("code"), QStringLiteral("code_verifier"),
                                        QStringLiteral("refresh_token"), QStringLiteral("client_secret")}) {
                const QString value = request.params.value(name);
                // Empty values are skipped, since any message contains the empty string.
                if (!value.isEmpty()) {
                    EXPECT_FALSE(message.contains(value)) << name.toStdString() << " in: " << message.toStdString();
                }
            }
        }
        // The access token is checked only if one was stored; in failed flows, only the sent
        // values are checked.
        if (const auto tokens = stored(); tokens && !tokens->accessToken.isEmpty()) {
            EXPECT_FALSE(message.contains(tokens->accessToken)) << message.toStdString();
        }
    }

    QTemporaryDir dir;
    testsupport::AuthorizationServer server;
    oauth::Provider provider;
};
