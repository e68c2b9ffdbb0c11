/*
 * Checks loadPop3TlsIdentity against certificate and key files that a user may set up wrongly.
 * SetUp makes two certificate and key pairs, "one" and "two", in a temporary folder. Each table
 * case builds its two paths from them, sometimes writing or changing a file first. Each case
 * expects either a loaded identity or an error that contains a given phrase, and either no warning
 * or exactly one that contains a given phrase.
 */
#include "Pop3TlsTestSupport.h"

#include "proxy/Pop3ServerTls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace proxy::testing {
namespace {

// Two certificates with their keys, and the files a user may get wrong.
class Pop3TlsIdentityTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(makeTestCertificate(dir.path(), QStringLiteral("one"), one), QString());
        ASSERT_EQ(makeTestCertificate(dir.path(), QStringLiteral("two"), two), QString());
    }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // Writes the bytes to a file in the test folder and returns its path, for cases that need a
    // bad file of their own.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    QTemporaryDir dir;
    TestCertificate one;
    TestCertificate two;
};

struct IdentityCase {
    const char *name;
    // The certificate and key file to load, made from the fixture's files.
    std::function<std::pair<QString, QString>(Pop3TlsIdentityTest &)> files;
    const char *error;   // a part of the error; empty: loaded
    const char *warning; // a part of the one warning; empty: none
};

TEST_F(Pop3TlsIdentityTest, LoadsAMatchingPairAndSaysWhatIsWrongOtherwise)
{
    const std::vector<IdentityCase> cases = {
        {"matching pair", [](auto &t) { return std::pair{t.one.certificatePath, t.one.keyPath}; }, "", ""},
        {"key of another certificate", [](auto &t) { return std::pair{t.one.certificatePath, t.two.keyPath}; },
         "does not belong to the certificate", ""},
        {"missing certificate file", [](auto &t) { return std::pair{t.path("none.crt"), t.one.keyPath}; },
         "cannot read the certificate file", ""},
        {"missing key file", [](auto &t) { return std::pair{t.one.certificatePath, t.path("none.key")}; },
         "cannot read the private key file", ""},
        {"certificate file that is no PEM",
         [](auto &t) { return std::pair{t.write("text.crt", "not a certificate\n"), t.one.keyPath}; },
         "holds no PEM certificate", ""},
        {"certificate and key swapped", [](auto &t) { return std::pair{t.one.keyPath, t.one.certificatePath}; },
         "holds no PEM certificate", ""},
        {"key with a passphrase",
         [](auto &t) {
             const QString locked = t.path("locked.key");
             // Encrypts key one with AES-256 through openssl pkey into a new file, which the
             // loader must reject; runOpenssl returns an empty string on success.
             EXPECT_EQ(runOpenssl({QStringLiteral("pkey"), QStringLiteral("-in"), t.one.keyPath,
                                   QStringLiteral("-aes256"), QStringLiteral("-passout"), QStringLiteral("pass:secret"),
                                   QStringLiteral("-out"), locked}),
                       QString());
             return std::pair{t.one.certificatePath, locked};
         },
         "holds no PEM private key without a passphrase", ""},
        {"key readable by others",
         [](auto &t) {
             // This case stays last because it changes key one, which the earlier cases load.
             QFile::setPermissions(t.one.keyPath, QFile::permissions(t.one.keyPath) | QFileDevice::ReadOther);
             return std::pair{t.one.certificatePath, t.one.keyPath};
         },
         "", "can be read by other users"},
    };
    for (const IdentityCase &c : cases) {
        const auto [certificatePath, keyPath] = c.files(*this);
        const Pop3TlsLoad loaded = loadPop3TlsIdentity(certificatePath, keyPath);
        const QString error = QString::fromUtf8(c.error);
        // With no expected error, the load must succeed with a non-null identity; otherwise the
        // error must contain the phrase and the identity must stay null.
        if (error.isEmpty()) {
            EXPECT_EQ(loaded.error, QString()) << c.name;
            EXPECT_FALSE(loaded.identity.isNull()) << c.name;
        } else {
            EXPECT_TRUE(loaded.error.contains(error)) << c.name << ": " << loaded.error.toStdString();
            EXPECT_TRUE(loaded.identity.isNull()) << c.name;
        }
        const QString warning = QString::fromUtf8(c.warning);
        // The warning count must be exactly 0 or 1, and first() is read only when a warning was
        // both expected and given.
        EXPECT_EQ(loaded.warnings.size(), warning.isEmpty() ? 0 : 1) << c.name;
        if (!warning.isEmpty() && !loaded.warnings.isEmpty()) {
            EXPECT_TRUE(loaded.warnings.first().contains(warning)) << c.name;
        }
    }
}

} // namespace
} // namespace proxy::testing
