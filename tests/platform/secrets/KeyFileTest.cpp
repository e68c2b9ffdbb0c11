/*
 * Tests the key file behind protect and unprotect. The first protect creates an owner-only key of
 * KeyBytes bytes and no other file. A missing or malformed key makes both calls throw a message
 * naming the file, and the file stays as it was. setKeyFile drops the cached key so that it is
 * read again, and processes started together end up sharing one key.
 */
#include "SecretsTestSupport.h"

#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace secrets::testing {
namespace {

constexpr qint64 KeyBytes = 32;

using KeyFileTest = KeyFileFixture;

TEST_F(KeyFileTest, FirstUseCreatesOwnerOnlyKeyAndNothingElse)
{
    ASSERT_FALSE(QFileInfo::exists(keyPath()));

    protect(QStringLiteral("secret"));

    const QFileInfo key(keyPath());
    ASSERT_TRUE(key.isFile());
    EXPECT_EQ(key.size(), KeyBytes);
    // Every group and other permission bit must be clear, while owner read and write must be set.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(key.permissions() & others, QFileDevice::Permissions());
    EXPECT_TRUE(key.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Hidden entries are listed too, so a leftover temporary or lock file next to the key would
    // fail the test.
    EXPECT_EQ(key.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("secret.key")});
}

// A lost key is reported, never replaced by a new one as a side effect of reading: a new key
// would make every password protected with the lost one look merely damaged, for good.
TEST_F(KeyFileTest, ReadingWithTheKeyFileMissingFailsAndMakesNoKey)
{
    const QString stored = protect(QStringLiteral("secret"));
    ASSERT_TRUE(QFile::remove(keyPath()));
    // Setting the same path again drops the cached key. Without this step, unprotect could succeed
    // from memory and never notice that the file is gone.
    setKeyFile(keyPath());

    const std::string message = secretErrorOf([&] { unprotect(stored); });
    EXPECT_NE(message.find(keyPath().toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find("missing"), std::string::npos) << message;
    EXPECT_FALSE(QFileInfo::exists(keyPath()));
    // A text that is not protected comes back unchanged.
    EXPECT_EQ(unprotect(QStringLiteral("plain")), QStringLiteral("plain")) << "plain texts need no key";
    EXPECT_FALSE(QFileInfo::exists(keyPath()));
}

TEST_F(KeyFileTest, KeyIsReadAgainAfterTheCacheIsDropped)
{
    const QString stored = protect(QStringLiteral("secret"));
    const QByteArray key = readBytes(keyPath());

    setKeyFile(keyPath());

    EXPECT_EQ(unprotect(stored), QStringLiteral("secret"));
    // Reading the key must not rewrite it.
    EXPECT_EQ(readBytes(keyPath()), key);
}

TEST_F(KeyFileTest, DefaultLocationIsUnderTheUserConfigFolder)
{
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    const QString configHome = dir.filePath(QStringLiteral("xdg-config"));
    qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
    // An empty path selects the default location, which the test expects to lie under
    // XDG_CONFIG_HOME.
    setKeyFile(QString());

    const QString path = keyFile();
    const QString stored = protect(QStringLiteral("secret"));

    // The variable is put back before the checks so that later tests see the original environment.
    if (savedConfigHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
    EXPECT_EQ(path, configHome + QStringLiteral("/sorvex/secret.key"));
    EXPECT_EQ(QFileInfo(path).size(), KeyBytes);
    setKeyFile(path);
    EXPECT_EQ(unprotect(stored), QStringLiteral("secret"));
}

// A key file that cannot serve; `prepare` makes it at `path`.
struct BadKeyCase {
    const char *name;
    void (*prepare)(const QString &path);
};

void PrintTo(const BadKeyCase &c, std::ostream *out)
{
    *out << c.name;
}

// Creates the parent folders first; if the file cannot be opened, nothing is written.
void writeKey(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

class BadKeyFileTest : public KeyFileFixture, public ::testing::WithParamInterface<BadKeyCase> {};

TEST_P(BadKeyFileTest, ThrowsNamingTheFileAndLeavesItAlone)
{
    GetParam().prepare(keyPath());
    const QByteArray before = readBytes(keyPath());
    // Built to look like a protected text; the test still expects unprotect to fail with a message
    // naming the key path.
    const QString wellFormed = ProtectedPrefix + QString::fromLatin1(QByteArray(64, 'k').toBase64());

    for (const auto &call : {std::function<void()>([] { protect(QStringLiteral("secret")); }),
                             std::function<void()>([&] { unprotect(wellFormed); })}) {
        const std::string message = secretErrorOf(call);
        EXPECT_NE(message.find(keyPath().toStdString()), std::string::npos) << message;
    }
    EXPECT_EQ(readBytes(keyPath()), before);
}

INSTANTIATE_TEST_SUITE_P(KeyFiles, BadKeyFileTest,
    ::testing::Values(
        BadKeyCase{"Empty", [](const QString &path) { writeKey(path, {}); }},
        BadKeyCase{"OneByteShort", [](const QString &path) { writeKey(path, QByteArray(KeyBytes - 1, 'k')); }},
        BadKeyCase{"OneByteLong", [](const QString &path) { writeKey(path, QByteArray(KeyBytes + 1, 'k')); }},
        BadKeyCase{"Folder", [](const QString &path) { QDir().mkpath(path); }},
        BadKeyCase{"FolderIsAFile", [](const QString &path) {
            // A plain file stands where the key's folder should be, so that folder cannot be made.
            writeKey(QFileInfo(path).absolutePath(), QByteArray("not a folder"));
        }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeyFileTest, ProcessesStartingTogetherShareOneKey)
{
    constexpr int Processes = 8;
    std::vector<std::unique_ptr<QProcess>> racers;
    // Eight helper processes start at once, and each protects the same password with the same key
    // file and prints the result.
    for (int i = 0; i < Processes; ++i) {
        racers.push_back(std::make_unique<QProcess>());
        racers.back()->start(QStringLiteral(SECRETS_KEY_RACER), {keyPath(), QStringLiteral("secret")});
    }

    for (auto &racer : racers) {
        ASSERT_TRUE(racer->waitForFinished(30000));
        ASSERT_EQ(racer->exitCode(), 0) << racer->readAllStandardError().toStdString();
        const QString stored = QString::fromUtf8(racer->readAllStandardOutput()).trimmed();
        // Each printed result must unprotect with the key left on disk, which holds only if every
        // process used that one key.
        EXPECT_EQ(unprotect(stored), QStringLiteral("secret"));
    }
    EXPECT_EQ(QFileInfo(keyPath()).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("secret.key")});
}

} // namespace
} // namespace secrets::testing
