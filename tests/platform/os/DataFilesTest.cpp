// Reading data files whole with a cap, and opening them to read or append, never through a
// symbolic link.
#include "platform/os/OpenDataFile.h"
#include "platform/os/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Status = os::WholeFile::Status;

// The cap handed to readWholeFile by every read case; the rows sit exactly at it, one byte above
// it, and far above it.
constexpr qint64 CapBytes = 1024;

class DataFilesTest : public ::testing::Test {
protected:
    // Names resolve inside the fixture's temporary folder, which QTemporaryDir deletes with its
    // contents when the fixture is destroyed, so each test starts from an empty folder.
    QString path(const QString &name) const { return dir.filePath(name); }

    // Creates or truncates the file and returns its full path; a failed open is recorded with
    // EXPECT, so the test carries on rather than returning early.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Gives "<missing>" when the file cannot be opened, so a missing file can never pass for an
    // empty one in a comparison.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Only the permission bits are kept (mask 0777 drops the file-type bits), and -1 is returned
    // when stat fails; for example, a regular file of mode 0100600 gives 0600.
    static int modeOf(const QString &path)
    {
        struct stat info = {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    }

    QTemporaryDir dir;
};

// One row of the parameterised read test: how "f" is built, whether links may be followed, and the
// expected status, bytes and reason.
struct ReadCase {
    const char *name;
    // Makes the file "f" in the folder.
    void (*make)(const QString &folder);
    os::Links links;
    Status status;
    QByteArray bytes;
    // An empty string means the reason must be empty as well.
    const char *reason; // the start of it
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.name;
}

// ASSERT_TRUE inside this void helper returns only from the helper; the failure is still recorded
// against the running test.
void writeTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each name becomes the test's suffix through the instantiation lambda, so names must be unique
// and valid identifiers.
const ReadCase readCases[] = {
    {"Missing", [](const QString &) {}, os::Links::Refuse, Status::Missing, {}, ""},
    {"WholeFile", [](const QString &d) { writeTo(d + "/f", "a=1\n"); }, os::Links::Refuse, Status::Read, "a=1\n", ""},
    {"EmptyFile", [](const QString &d) { writeTo(d + "/f", ""); }, os::Links::Refuse, Status::Read, "", ""},
    {"AtTheCap", [](const QString &d) { writeTo(d + "/f", QByteArray(CapBytes, 'x')); }, os::Links::Refuse,
     Status::Read, QByteArray(CapBytes, 'x'), ""},
    {"OneByteOverTheCap", [](const QString &d) { writeTo(d + "/f", QByteArray(CapBytes + 1, 'x')); },
     os::Links::Refuse, Status::TooLarge, {}, "larger than 1 KiB"},
    // Sparse: the size alone refuses it, before anything is allocated or read.
    {"HugeSparseFile",
     [](const QString &d) {
         QFile file(d + "/f");
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         // resize extends the empty file to 300 MiB without writing any data.
         ASSERT_TRUE(file.resize(qint64(300) * 1024 * 1024));
     },
     os::Links::Refuse, Status::TooLarge, {}, "larger than 1 KiB"},
    {"LinkRefused",
     [](const QString &d) {
         writeTo(d + "/target", "secret");
         // QFile::link(target, name) makes d/f a symbolic link pointing at d/target.
         ASSERT_TRUE(QFile::link(d + "/target", d + "/f"));
     },
     os::Links::Refuse, Status::SymbolicLink, {}, "a symbolic link"},
    {"DanglingLinkRefused", [](const QString &d) { ASSERT_TRUE(QFile::link(d + "/nothing", d + "/f")); },
     os::Links::Refuse, Status::SymbolicLink, {}, "a symbolic link"},
    {"LinkFollowedWhenAllowed",
     [](const QString &d) {
         writeTo(d + "/target", "chosen");
         ASSERT_TRUE(QFile::link(d + "/target", d + "/f"));
     },
     os::Links::Follow, Status::Read, "chosen", ""},
    {"Folder", [](const QString &d) { ASSERT_TRUE(QDir(d).mkdir("f")); }, os::Links::Refuse, Status::Unreadable, {},
     "a folder, not a file"},
    // A pipe without a writer would hold a blocking open for ever.
    {"Pipe", [](const QString &d) { ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/f").constData(), 0600), 0); },
     os::Links::Refuse, Status::Unreadable, {}, "not a regular file"},
};

// Joins the fixture's temporary folder with the ReadCase parameter.
class WholeFileRead : public DataFilesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(WholeFileRead, GivesTheBytesOrWhyNot)
{
    const ReadCase &c = GetParam();
    c.make(dir.path());
    const os::WholeFile file = os::readWholeFile(path("f"), CapBytes, c.links);
    EXPECT_EQ(file.status, c.status);
    EXPECT_EQ(file.bytes, c.bytes);
    // A leading NUL marks the rows that expect no reason at all.
    if (*c.reason == '\0') {
        EXPECT_EQ(file.reason, QString());
    } else {
        EXPECT_TRUE(file.reason.startsWith(QString::fromUtf8(c.reason))) << file.reason.toStdString();
    }
    // Read and Missing rows are skipped, so their error() text is never checked here.
    if (c.status != Status::Read && c.status != Status::Missing) {
        // For every refusal, error(path) must put the path and ": " in front of the reason.
        EXPECT_TRUE(file.error(path("f")).startsWith(path("f") + ": ")) << file.error(path("f")).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeFileRead, ::testing::ValuesIn(readCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataFilesTest, AppendingNeverGoesThroughALink)
{
    const QString target = write(QStringLiteral("elsewhere.txt"), "untouched\n");
    const QString log = path(QStringLiteral("log.txt"));
    ASSERT_TRUE(QFile::link(target, log));
    const QIODevice::OpenMode appending = QIODevice::WriteOnly | QIODevice::Append;
    // Read-only must be refused just like appending; each pass uses a fresh, unopened QFile.
    for (const QIODevice::OpenMode mode : {appending, QIODevice::OpenMode(QIODevice::ReadOnly)}) {
        QFile file;
        QString error;
        EXPECT_FALSE(os::openDataFile(file, log, mode, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
        EXPECT_FALSE(file.isOpen());
    }
    // The target keeps its bytes and the link is still a link, so the refusal touched neither.
    EXPECT_EQ(contents(target), "untouched\n");
    EXPECT_TRUE(QFileInfo(log).isSymLink());
}

TEST_F(DataFilesTest, AppendingMakesTheFilePrivateAndKeepsItsContent)
{
    const QString log = write(QStringLiteral("log.txt"), "old\n");
    // Starts from a group- and world-readable mode so the test can see openDataFile narrow it.
    ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), 0644), 0);
    QFile file;
    // Unbuffered, so "new\n" reaches the file straight away; append must keep "old\n" in front of
    // it.
    ASSERT_TRUE(os::openDataFile(file, log, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    ASSERT_EQ(file.write("new\n"), 4);
    file.close();
    EXPECT_EQ(contents(log), "old\nnew\n");
    EXPECT_EQ(modeOf(log), 0600);

    // A name that does not exist yet, so openDataFile has to create it, and the new file must also
    // get 0600.
    const QString fresh = path(QStringLiteral("Index.dat"));
    ASSERT_TRUE(os::openDataFile(file, fresh, QIODevice::WriteOnly | QIODevice::Append));
    file.close();
    EXPECT_EQ(modeOf(fresh), 0600);
}

} // namespace
