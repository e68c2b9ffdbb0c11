/*
 * Tests how installed mail clients are found from desktop entries and how a running one is
 * detected, feeding both through FakeSources, a MailClientSources that serves two temporary
 * application folders and a settable process list. ListMailClients is checked for which entries
 * count as mail clients, how a user entry overrides the system entry with the same desktop id, and
 * how TryExec is judged. CheckMailClientClosed is run against a table of process lists. Other
 * tests start real processes to check runningProgramNames and SystemMailClientSources, read a
 * made-up /proc folder, and check how xdgApplicationFolders builds the folder list from the XDG
 * variables and a home folder.
 */
#include "platform/os/MailClients.h"

#include "platform/os/RunningPrograms.h"

#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

using namespace os;

namespace {

// Desktop entries in a user folder and a system folder, and a process list, all made up.
class FakeSources : public MailClientSources {
public:
    // Both folders are made up front so applicationFolders always names existing directories, even
    // when a test adds entries to only one of them.
    FakeSources()
    {
        QDir(m_root.path()).mkpath(QStringLiteral("user"));
        QDir(m_root.path()).mkpath(QStringLiteral("system"));
    }

    // The user folder comes first, matching the real XDG order that the XdgFoldersTest cases below
    // expect.
    QStringList applicationFolders() const override { return {folder("user"), folder("system")}; }
    QStringList runningPrograms() const override { return running; }

    // Creates any subfolders the file name contains, as in "kde/kmail.desktop". The ASSERT_TRUE
    // inside this void helper returns only from the helper, so the calling test goes on after a
    // failed open.
    void add(const char *where, const QString &fileName, const QByteArray &text) const
    {
        const QString path = folder(where) + u'/' + fileName;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Public so that a test can set the process list directly before calling
    // CheckMailClientClosed.
    QStringList running;

private:
    QString folder(const char *where) const { return m_root.filePath(QLatin1String(where)); }

    // QTemporaryDir removes the whole folder tree when the FakeSources object is destroyed.
    QTemporaryDir m_root;
};

// Builds a minimal application entry in the Network;Email categories, with the extra lines in
// `more` placed before Exec. A null exec leaves the Exec line out altogether, as for "Webmail
// Link". An empty but non-null one would still write "Exec=".
QByteArray mailEntry(const QByteArray &name, const QByteArray &exec, const QByteArray &more = {})
{
    QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name + "\nCategories=Network;Email;\n" + more;
    if (!exec.isNull())
        text += "Exec=" + exec + "\n";
    return text;
}

TEST(MailClientsTest, ListShowsNameAndCommandOfEveryInstalledMailClient)
{
    FakeSources sources;
    sources.add("system", QStringLiteral("thunderbird.desktop"), mailEntry("Thunderbird", "/usr/bin/thunderbird %u"));
    sources.add("system", QStringLiteral("org.gnome.Evolution.desktop"),
                mailEntry("Evolution", "evolution %U --component=mail"));
    sources.add("system", QStringLiteral("mutt.desktop"),
                "[Desktop Entry]\nType=Application\nName=mutt\nMimeType=x-scheme-handler/mailto;\nExec=x-terminal-emulator -e mutt %u\n");
    sources.add("system", QStringLiteral("noexec.desktop"), mailEntry("Webmail Link", QByteArray()));
    sources.add("system", QStringLiteral("firefox.desktop"),
                "[Desktop Entry]\nType=Application\nName=Firefox\nCategories=Network;WebBrowser;\nExec=firefox %u\n");
    sources.add("system", QStringLiteral("notes.txt"), mailEntry("Not An Entry", "notes"));
    EXPECT_EQ(ListMailClients(sources), (QStringList{
                                            QStringLiteral("Evolution [evolution --component=mail]"),
                                            QStringLiteral("mutt [x-terminal-emulator -e mutt]"),
                                            QStringLiteral("Thunderbird [/usr/bin/thunderbird]"),
                                            QStringLiteral("Webmail Link"),
                                        }));
}

// A user entry replaces the system entry of the same file name whatever its contents. Geary shows
// the work profile; KMail is gone because of Hidden=true; Claws is gone because the user copy is
// not in the Email category, even though the system copy is.
TEST(MailClientsTest, UserEntryHidesTheSystemEntryOfTheSameName)
{
    FakeSources sources;
    sources.add("system", QStringLiteral("geary.desktop"), mailEntry("Geary", "geary %U"));
    sources.add("user", QStringLiteral("geary.desktop"), mailEntry("Geary (work)", "geary --profile=work %U"));
    sources.add("system", QStringLiteral("kmail.desktop"), mailEntry("KMail", "kmail"));
    sources.add("user", QStringLiteral("kmail.desktop"), mailEntry("KMail", "kmail", "Hidden=true\n"));
    sources.add("system", QStringLiteral("claws.desktop"), mailEntry("Claws", "claws-mail"));
    sources.add("user", QStringLiteral("claws.desktop"),
                "[Desktop Entry]\nType=Application\nName=Claws\nCategories=Office;\nExec=claws-mail\n");
    EXPECT_EQ(ListMailClients(sources), QStringList{QStringLiteral("Geary (work) [geary --profile=work]")});
}

// An entry in a subfolder has the folder joined to its file name by a dash, so system
// kde/kmail.desktop has the id kde-kmail.desktop. The user's kde-kmail.desktop with NoDisplay=true
// therefore hides it. gnome/balsa.desktop has no user counterpart and stays.
TEST(MailClientsTest, EntriesInSubfoldersHaveTheirFolderInTheirName)
{
    FakeSources sources;
    sources.add("system", QStringLiteral("kde/kmail.desktop"), mailEntry("KMail", "kmail"));
    sources.add("user", QStringLiteral("kde-kmail.desktop"), mailEntry("KMail", "kmail", "NoDisplay=true\n"));
    sources.add("system", QStringLiteral("gnome/balsa.desktop"), mailEntry("Balsa", "balsa"));
    EXPECT_EQ(ListMailClients(sources), QStringList{QStringLiteral("Balsa [balsa]")});
}

// TryExec may name an absolute path or a bare name looked up in PATH. sh is used because it is
// sure to exist. Entries whose TryExec program is missing, either way, are not listed.
TEST(MailClientsTest, TryExecOfAMissingProgramMeansNotInstalled)
{
    FakeSources sources;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    ASSERT_FALSE(shell.isEmpty());
    sources.add("system", QStringLiteral("present.desktop"),
                mailEntry("Present", "present", "TryExec=" + shell.toUtf8() + "\n"));
    sources.add("system", QStringLiteral("present-in-path.desktop"), mailEntry("Present In Path", "p", "TryExec=sh\n"));
    sources.add("system", QStringLiteral("absent.desktop"),
                mailEntry("Absent", "absent", "TryExec=/nonexistent/sorvex-test-mail-client\n"));
    sources.add("system", QStringLiteral("absent-in-path.desktop"),
                mailEntry("Absent In Path", "x", "TryExec=sorvex-test-no-such-program\n"));
    EXPECT_EQ(ListMailClients(sources),
              (QStringList{QStringLiteral("Present [present]"), QStringLiteral("Present In Path [p]")}));
}

// One CheckMailClientClosed case: its name becomes the test name, running is the fake process
// list, and expected is the client name to return, or nullopt when none should be found.
struct RunningCase {
    const char *name;
    QStringList running;
    std::optional<QString> expected;
};

// Makes gtest print just the case name rather than the struct's bytes.
void PrintTo(const RunningCase &c, std::ostream *out)
{
    *out << c.name;
}

// Traced against the four entries of NamesTheRunningMailClient: "thunderbird" matches the base
// name of /usr/bin/thunderbird, and case is ignored. "run mail" matches the base name of the
// quoted path. Evolution beats Thunderbird because it comes first in list order. Argument words
// and longer names never match. The entry without Exec matches neither its own name nor an empty
// process name.
const RunningCase runningCases[] = {
    {"NoneRunning", {QStringLiteral("bash"), QStringLiteral("firefox")}, std::nullopt},
    {"ProgramOfAFullPath", {QStringLiteral("thunderbird")}, QStringLiteral("Thunderbird")},
    {"CaseIgnored", {QStringLiteral("ThunderBird")}, QStringLiteral("Thunderbird")},
    {"QuotedProgramWithBlanks", {QStringLiteral("run mail")}, QStringLiteral("My Mail")},
    {"FirstClientInListOrderWins", {QStringLiteral("thunderbird"), QStringLiteral("evolution")},
     QStringLiteral("Evolution")},
    {"OnlyTheFirstWordCounts", {QStringLiteral("--component=mail")}, std::nullopt},
    {"PartOfANameIsNotTheName", {QStringLiteral("thunderbird-bin"), QStringLiteral("evolution-alarm-notify")},
     std::nullopt},
    {"ClientWithoutCommandNeverMatches", {QStringLiteral("Webmail Link"), QString()}, std::nullopt},
};

class CheckMailClientClosedTest : public ::testing::TestWithParam<RunningCase> {};

TEST_P(CheckMailClientClosedTest, NamesTheRunningMailClient)
{
    FakeSources sources;
    sources.add("system", QStringLiteral("thunderbird.desktop"), mailEntry("Thunderbird", "/usr/bin/thunderbird %u"));
    sources.add("system", QStringLiteral("evolution.desktop"), mailEntry("Evolution", "evolution --component=mail"));
    // The blanks around the name check that it comes back trimmed, and the quoted Exec path
    // contains spaces.
    sources.add("system", QStringLiteral("mymail.desktop"), mailEntry("  My Mail ", "\"/opt/My Mail/run mail\" %u"));
    sources.add("system", QStringLiteral("webmail.desktop"), mailEntry("Webmail Link", QByteArray()));
    sources.running = GetParam().running;
    EXPECT_EQ(CheckMailClientClosed(sources), GetParam().expected);
}

// The last argument names each instance after its case, as in Cases/CaseIgnored.
INSTANTIATE_TEST_SUITE_P(Cases, CheckMailClientClosedTest, ::testing::ValuesIn(runningCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A program started for the test, stopped when the test ends.
class StartedProgram {
public:
    // Waits up to 5 seconds for the start; started() reports the result so the test can assert on
    // it.
    explicit StartedProgram(const QString &program, const QStringList &arguments = {})
    {
        m_process.start(program, arguments);
        m_started = m_process.waitForStarted(5000);
    }
    // Kills the process and waits up to 5 seconds for it to end, so no started program outlives
    // its test.
    ~StartedProgram()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool started() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};

// The programs running now, polled until the named one shows or the deadline passes.
QStringList runningProgramsOnceShown(const QString &name)
{
    // Polls every 20 ms for up to 5 seconds, since a just-started process may not be listed yet.
    // The last list is returned even if the name never appears, so the caller's expectation fails
    // and prints that list.
    QStringList running = runningProgramNames();
    for (QDeadlineTimer deadline(5000); !running.contains(name) && !deadline.hasExpired(); QThread::msleep(20))
        running = runningProgramNames();
    return running;
}

TEST(RunningProgramsTest, StartedMailClientIsFoundRunning)
{
    // A script run through its "#!" line, with a name longer than the kernel keeps; it waits
    // on its standard input, which stays open.
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("sorvex-test-mail-client.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nread line\n");
        // Owner execute permission lets QProcess start the script directly through its "#!" line.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    FakeSources sources;
    sources.add("system", QStringLiteral("test.desktop"), mailEntry("Test Client", script.toUtf8() + " %u"));
    // The fake process list is still empty here, so no client may be reported.
    EXPECT_EQ(CheckMailClientClosed(sources), std::nullopt);

    const StartedProgram client(script);
    ASSERT_TRUE(client.started());
    // The full script name must be found even though the kernel keeps a shorter one. The
    // interpreter sh must be listed too, and every name must be a base name without a slash.
    sources.running = runningProgramsOnceShown(QStringLiteral("sorvex-test-mail-client.sh"));
    EXPECT_EQ(CheckMailClientClosed(sources), QStringLiteral("Test Client")) << sources.running.join(u' ').toStdString();
    EXPECT_TRUE(sources.running.contains(QStringLiteral("sh"))) << "the interpreter";
    for (const QString &name : sources.running)
        EXPECT_FALSE(name.contains(u'/')) << name.toStdString();
}

// Uses the real process list of SystemMailClientSources, polled like runningProgramsOnceShown.
TEST(RunningProgramsTest, SystemSourcesListTheProgramsOfProc)
{
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    const StartedProgram program(sleep, {QStringLiteral("60")});
    ASSERT_TRUE(program.started());
    QStringList running;
    for (QDeadlineTimer deadline(5000); !running.contains(QStringLiteral("sleep")) && !deadline.hasExpired();
         QThread::msleep(20))
        running = SystemMailClientSources().runningPrograms();
    EXPECT_TRUE(running.contains(QStringLiteral("sleep")));
}

TEST(RunningProgramsTest, NamesOfAFakeProcFolder)
{
    QTemporaryDir proc;
    QDir(proc.path()).mkpath(QStringLiteral("4711"));
    QDir(proc.path()).mkpath(QStringLiteral("self"));
    QDir(proc.path()).mkpath(QStringLiteral("4712"));
    QFile script(proc.filePath(QStringLiteral("4711/cmdline")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The explicit length 58 (14 + 3 + 33 + 8 bytes) keeps the embedded NUL separators; the const
    // char* form would stop at the first NUL. comm below holds only a shortened name, so
    // "fetch-mail-now.pl" must come from this argument list, alongside "perl".
    script.write(QByteArray("/usr/bin/perl\0-w\0/usr/local/bin/fetch-mail-now.pl\0--quiet\0", 58));
    script.close();
    QFile scriptName(proc.filePath(QStringLiteral("4711/comm")));
    ASSERT_TRUE(scriptName.open(QIODevice::WriteOnly));
    scriptName.write("fetch-mail-now.\n");
    scriptName.close();
    QFile self(proc.filePath(QStringLiteral("self/cmdline")));
    ASSERT_TRUE(self.open(QIODevice::WriteOnly));
    self.write(QByteArray("not-a-process\0", 14));
    self.close();
    // Process 4712 has only an exe symlink, and its target need not exist. The expected
    // "mail-client" shows the " (deleted)" suffix and the folder are stripped. "self" is not a
    // number, so its cmdline is ignored, and the result is in name order.
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/lib/mail/mail-client (deleted)"), proc.filePath(QStringLiteral("4712/exe"))));
    EXPECT_EQ(runningProgramNames(proc.path()), (QStringList{QStringLiteral("fetch-mail-now.pl"),
                                                             QStringLiteral("mail-client"), QStringLiteral("perl")}));
}

// dataHome and dataDirs are the XDG_DATA_HOME and XDG_DATA_DIRS values, with a null string for
// unset; the home folder is fixed at /home/u.
struct XdgCase {
    const char *name;
    QString dataHome;
    QString dataDirs;
    QStringList expected;
};

void PrintTo(const XdgCase &c, std::ostream *out)
{
    *out << c.name;
}

// Unset values fall back to ~/.local/share and /usr/local/share:/usr/share. A trailing slash is
// normalised away. Relative entries, including a relative data home, and empty entries between
// colons are dropped. A folder named twice is listed once.
const XdgCase xdgCases[] = {
    {"Defaults", QString(), QString(),
     {QStringLiteral("/home/u/.local/share/applications"), QStringLiteral("/usr/local/share/applications"),
      QStringLiteral("/usr/share/applications")}},
    {"Given", QStringLiteral("/data/me"), QStringLiteral("/opt/share:/usr/share/"),
     {QStringLiteral("/data/me/applications"), QStringLiteral("/opt/share/applications"),
      QStringLiteral("/usr/share/applications")}},
    {"RelativeFoldersLeftOut", QStringLiteral("rel/home"), QStringLiteral("rel:/usr/share::"),
     {QStringLiteral("/usr/share/applications")}},
    {"DuplicatesOnce", QStringLiteral("/usr/share"), QStringLiteral("/usr/share"),
     {QStringLiteral("/usr/share/applications")}},
};

class XdgFoldersTest : public ::testing::TestWithParam<XdgCase> {};

TEST_P(XdgFoldersTest, UserFolderFirst)
{
    EXPECT_EQ(xdgApplicationFolders(GetParam().dataHome, GetParam().dataDirs, QStringLiteral("/home/u")),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, XdgFoldersTest, ::testing::ValuesIn(xdgCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
