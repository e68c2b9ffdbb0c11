/*
 * Tests loading and saving the OAuth provider settings file in a temporary directory. load returns
 * the built-in presets, which the file's sections can overlay, plus own providers defined there,
 * and collects one warning per value it rejects. save writes the list back with client secrets in
 * protected form. SetUp points the secret key file into the temporary directory and TearDown
 * resets it, so protected secrets use a key that lasts only as long as the test.
 */
#include "platform/oauth/ProviderSettings.h"

#include "platform/ini/IniFile.h"
#include "platform/secrets/Secrets.h"
#include "integration/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace oauth;

class ProviderSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        secrets::setKeyFile(dir.filePath(QStringLiteral("config/secret.key")));
    }
    void TearDown() override { secrets::setKeyFile(QString()); }

    // The settings file sits directly in the directory passed to load and save, under
    // providerSettings::FileName.
    QString iniPath() const { return dir.filePath(QString::fromLatin1(providerSettings::FileName)); }

    // Replaces the whole file. An ASSERT inside a void helper returns only from the helper, not
    // from the test.
    void writeIni(const QByteArray &text) const
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Created per test and removed with the fixture, so each test starts with no settings file.
    QTemporaryDir dir;
};

TEST_F(ProviderSettingsTest, MissingFileGivesThePresetsWithEmptyClientIds)
{
    const QList<Provider> providers = providerSettings::load(dir.path());
    const Provider *google = providerSettings::find(providers, QStringLiteral("google"));
    const Provider *microsoft = providerSettings::find(providers, QStringLiteral("Microsoft"));
    ASSERT_TRUE(google && microsoft);
    EXPECT_EQ(google->tokenUrl, QUrl(QStringLiteral("https://oauth2.googleapis.com/token")));
    EXPECT_EQ(google->scopes, QStringList{QStringLiteral("https://mail.google.com/")});
    EXPECT_EQ(microsoft->authorizationUrl,
              QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize")));
    EXPECT_TRUE(microsoft->scopes.contains(QStringLiteral("offline_access")));
    // The presets carry no client id; only the file can set one.
    EXPECT_TRUE(google->clientId.isEmpty());
    EXPECT_TRUE(microsoft->clientId.isEmpty());
}

TEST_F(ProviderSettingsTest, RoundTripKeepsEveryValueAndTheSecretOnlyProtected)
{
    QList<Provider> providers = providerSettings::load(dir.path());
    // providers[0] is the first preset; the secret has characters that plain text encodings treat
    // specially.
    providers[0].clientId = QStringLiteral("1234.apps.example");
    providers[0].clientSecret = QStringLiteral("s3cret+&=value");
    providers[0].redirectPort = 48123;
    Provider own;
    own.name = QStringLiteral("Example Mail");
    own.authorizationUrl = QUrl(QStringLiteral("https://auth.example.org/authorize"));
    own.tokenUrl = QUrl(QStringLiteral("https://auth.example.org/token"));
    own.clientId = QStringLiteral("client-7");
    own.scopes = {QStringLiteral("pop"), QStringLiteral("smtp")};
    // Extra query items for the authorization request, compared below through their query string.
    own.authorizationParameters.setQueryItems({{QStringLiteral("prompt"), QStringLiteral("login")}});
    providers.append(own);
    providerSettings::save(dir.path(), providers);

    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The secret must not appear in plain text; its protected form is marked by ProtectedPrefix.
    EXPECT_FALSE(text.contains("s3cret")) << text.constData();
    EXPECT_TRUE(text.contains(secrets::ProtectedPrefix.toUtf8()));

    QStringList warnings;
    const QList<Provider> read = providerSettings::load(dir.path(), &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    // Two presets plus the own provider, read back in the order they were saved.
    ASSERT_EQ(read.size(), 3);
    for (qsizetype i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(providers[i].name.toStdString());
        EXPECT_EQ(read[i].name, providers[i].name);
        EXPECT_EQ(read[i].authorizationUrl, providers[i].authorizationUrl);
        EXPECT_EQ(read[i].tokenUrl, providers[i].tokenUrl);
        EXPECT_EQ(read[i].clientId, providers[i].clientId);
        EXPECT_EQ(read[i].clientSecret, providers[i].clientSecret);
        EXPECT_EQ(read[i].scopes, providers[i].scopes);
        EXPECT_EQ(read[i].redirectPort, providers[i].redirectPort);
        EXPECT_EQ(read[i].authorizationParameters.toString(), providers[i].authorizationParameters.toString());
    }
}

struct BadValueCase {
    const char *name;
    const char *key;
    const char *value;
};

class ProviderSettingsBadValueTest : public ProviderSettingsTest, public ::testing::WithParamInterface<BadValueCase> {};

// A bad value of a preset's section leaves the preset as it is and says which key was wrong.
TEST_P(ProviderSettingsBadValueTest, FallsBackToThePresetWithAWarning)
{
    // The file holds one key in a preset's section, so exactly one warning is expected and every
    // other field must equal the preset.
    writeIni(QByteArray("[Google]\n") + GetParam().key + "=" + GetParam().value + "\n");
    QStringList warnings;
    const QList<Provider> read = providerSettings::load(dir.path(), &warnings);
    const Provider preset = providerPresets().first();
    const Provider *google = providerSettings::find(read, QStringLiteral("Google"));
    ASSERT_TRUE(google);
    EXPECT_EQ(google->authorizationUrl, preset.authorizationUrl);
    EXPECT_EQ(google->tokenUrl, preset.tokenUrl);
    EXPECT_EQ(google->clientId, preset.clientId);
    EXPECT_EQ(google->scopes, preset.scopes);
    EXPECT_EQ(google->redirectPort, preset.redirectPort);
    EXPECT_EQ(google->authorizationParameters.toString(), preset.authorizationParameters.toString());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QString::fromLatin1(GetParam().key))) << warnings[0].toStdString();
}

// The rejected values are: plain http to a non-loopback host, an unparsable address, a port above
// 65535, the privileged port 80 and a non-number. Also rejected are a client id with a blank, a
// scope with a quote (the file holds mail \"x), no scopes at all, and a parameter that would
// replace the code challenge.
const BadValueCase BadValueCases[] = {
    {"PlainHttpEndpoint", "TokenUrl", "http://oauth2.example.com/token"},
    {"NotAnAddress", "AuthorizationUrl", "::nonsense"},
    {"PortOutOfRange", "RedirectPort", "70000"},
    {"PrivilegedPort", "RedirectPort", "80"},
    {"PortNotANumber", "RedirectPort", "eighty"},
    {"ClientIdWithBlank", "ClientId", "two words"},
    {"ScopeWithQuote", "Scopes", "mail \\\"x"},
    {"EmptyScopes", "Scopes", ""},
    {"ParameterReplacingTheChallenge", "AuthorizationParameters", "code_challenge=plain"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProviderSettingsBadValueTest, ::testing::ValuesIn(BadValueCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProviderSettingsTest, OwnProviderWithoutValidEndpointIsLeftOutWithAWarning)
{
    // Plain http is refused for the mail host but accepted for the loopback address, so only
    // [Plain] is left out.
    writeIni("[Plain]\nAuthorizationUrl=http://mail.example.com/auth\nTokenUrl=http://mail.example.com/token\n"
             "[Loopback]\nAuthorizationUrl=http://127.0.0.1:8080/authorize\nTokenUrl=http://127.0.0.1:8080/token\n");
    QStringList warnings;
    const QList<Provider> read = providerSettings::load(dir.path(), &warnings);
    EXPECT_EQ(providerSettings::find(read, QStringLiteral("Plain")), nullptr);
    EXPECT_NE(providerSettings::find(read, QStringLiteral("Loopback")), nullptr);
    EXPECT_TRUE(warnings.join(u'\n').contains(QStringLiteral("[Plain] is left out"))) << warnings.join(u'\n').toStdString();
}

TEST_F(ProviderSettingsTest, SecretThatDoesNotDecryptIsDroppedWithAWarning)
{
    // The value carries ProtectedPrefix but does not decrypt under this test's key. The secret is
    // dropped while ClientId from the same section is kept, with one warning naming ClientSecret.
    writeIni(QByteArray("[Microsoft]\nClientId=abc\nClientSecret=") + secrets::ProtectedPrefix.toUtf8() + "AAAA\n");
    QStringList warnings;
    const QList<Provider> read = providerSettings::load(dir.path(), &warnings);
    const Provider *microsoft = providerSettings::find(read, QStringLiteral("Microsoft"));
    ASSERT_TRUE(microsoft);
    EXPECT_EQ(microsoft->clientId, QStringLiteral("abc"));
    EXPECT_TRUE(microsoft->clientSecret.isEmpty());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("ClientSecret")));
}

} // namespace
