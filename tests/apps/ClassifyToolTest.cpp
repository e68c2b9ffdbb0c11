/*
 * Runs the tool's classify command over maildir folders, single message files, mbox files and
 * plain folders, and checks each printed line of five tab-separated columns: source, status,
 * action, category and reason. The ClassifyTool fixture installs three subject categories, one
 * friend and one black-listed domain through the tool itself, so every verdict comes from filters
 * the tests wrote. Parameterised suites cover single-message verdicts and when hit counts are
 * written to the data folder. Separate tests cover the matching work limit, the filtered marker's
 * digest, mbox numbering, argument order, hostile files and a broken rule template.
 */
#include "ToolRunner.h"

#include "filter/FilterTables.h"
#include "filter/FilteredMarker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Reason column expected whenever Pharmacy's expression catches a message; the verdict, marker,
// mbox, argument-order and hostile-file tests all reuse it.
const QString ContainsWordViagra = QStringLiteral("\"Subject\" contains word \"viagra\"");

// Filters and lists shared by the classification tests: three categories on the subject,
// one friend and one black-listed domain.
class ClassifyTool : public ToolTest {
protected:
    // Must run before any message is written and classified. Pharmacy and Russian use rule 2,
    // which the categories listing shows as Contains word; Clearance uses rule 1, shown as
    // Contains. All three read field 3, the Subject.
    void setUpFilters() const
    {
        importLines(
            {exchangeLine(QStringLiteral("Pharmacy"), QStringLiteral("3"), 2, false, QStringLiteral("viagra")),
             exchangeLine(QStringLiteral("Clearance"), QStringLiteral("3"), 1, false, QStringLiteral("Räumung")),
             exchangeLine(QStringLiteral("Russian"), QStringLiteral("3"), 2, false, QStringLiteral("таблетки"))});
        // The friend is stored in lower case; the verdict cases send it in mixed case and inside
        // an encoded From, and both must still match.
        runOk({"friends", "add", "alice@friends.example"});
        // A bare domain: the verdict cases expect it to catch the subdomain mail.SPAMMER.example
        // in any letter case.
        runOk({"blacklist", "add", "spammer.example"});
    }

    // Builds the exact path the tool prints in the source column for a maildir message, so
    // expected lines compare as whole strings.
    QString maildirFile(const QString &name) const { return path(QStringLiteral("maildir/cur/") + name); }
    void addToMaildir(const QString &name, const QByteArray &message) const
    {
        // Written into the cur subfolder of the maildir that classify() hands to the tool.
        writeFile(QStringLiteral("maildir/cur/") + name, message);
    }
    ToolResult classify(const QStringList &options = {}) const
    {
        // Options go between the command and the folder, so "--count" precedes the path argument.
        return run(QStringList{QStringLiteral("classify")} + options + QStringList{path(QStringLiteral("maildir"))});
    }
};

// Empty action, category or reason still keep their tabs, so a kept message reads as source,
// "kept" and three empty columns.
QString line(const QString &source, const char *status, const char *action, const char *category, const QString &reason)
{
    return QStringList{source, QString::fromUtf8(status), QString::fromUtf8(action), QString::fromUtf8(category),
                       reason}
        .join(QLatin1Char('\t'));
}

// One single-message verdict; the name serves both as the test name suffix and as the maildir file
// name.
struct VerdictCase {
    const char *name;
    QByteArray message;
    const char *status;
    const char *action;
    const char *category;
    // Empty for kept messages, where the tool prints no reason.
    QString reason;
};

class ClassifyVerdict : public ClassifyTool, public testing::WithParamInterface<VerdictCase> {};

// Each case starts from the same filters and holds exactly one message, so exactly one output line
// and an empty standard error are expected.
TEST_P(ClassifyVerdict, PrintsTheDecision)
{
    setUpFilters();
    const VerdictCase &c = GetParam();
    addToMaildir(QString::fromUtf8(c.name), c.message);
    const ToolResult result = classify();
    EXPECT_TOOL_OK(result);
    EXPECT_EQ(result.outLines(),
              QStringList{line(maildirFile(QString::fromUtf8(c.name)), c.status, c.action, c.category, c.reason)});
    EXPECT_EQ(result.err, QString());
}

// Seventy "Does not contain" probes over a Subject folded to 1 MiB that holds every probed word:
// each probe reads the whole field, and the header needs more matching work than one
// classification may do.
TEST_F(ClassifyTool, AHeaderPastTheWorkLimitIsKeptWithTheReason)
{
    // Each probe is one rule-3 expression on the Subject looking for its own word wN, and the
    // subject line built below holds every one of those words.
    constexpr int Probes = 70;
    QList<QByteArray> probes;
    QByteArray subject = "Subject:";
    for (int i = 0; i < Probes; ++i) {
        probes.append(exchangeLine(QStringLiteral("Probes"), QStringLiteral("3"), 3, false, QStringLiteral("w%1").arg(i)));
        subject += " w" + QByteArray::number(i);
    }
    // Each fold is 73 bytes (CRLF, a space, 70 letters); (1 << 20) / 73 gives 14364 folds, adding
    // 1,048,572 bytes, so the Subject comes to just under 1 MiB plus the probed words.
    const QByteArray foldedLine = "\r\n " + QByteArray(70, 'a');
    subject += foldedLine.repeated((1 << 20) / foldedLine.size());
    importLines(probes);
    addToMaildir(QStringLiteral("large"), "From: a@example.org\r\n" + subject + "\r\n\r\nbody\r\n");
    const ToolResult result = classify();
    EXPECT_TOOL_OK(result);
    const QStringList lines = result.outLines();
    // The over-limit message still gets its single line, and the message is kept rather than
    // removed.
    ASSERT_EQ(lines.size(), 1);
    const QStringList columns = lines.first().split(QLatin1Char('\t'));
    ASSERT_EQ(columns.size(), 5);
    EXPECT_EQ(columns.at(1), QStringLiteral("kept"));
    // Only the reason's start is fixed; the expression number that follows is not asserted.
    EXPECT_TRUE(columns.at(4).startsWith(QStringLiteral("header not classified: matching stopped at expression ")))
        << columns.at(4).toStdString();
}

// Wraps the subject's UTF-8 bytes as one RFC 2047 B-encoded word and ends the header line with
// CRLF; callers add the blank line that closes the header.
QByteArray base64Subject(const QString &subject)
{
    return "Subject: =?UTF-8?B?" + subject.toUtf8().toBase64() + "?=\r\n";
}

// The friend case also matches the black list and a category, so it shows the friend decides
// first. The Q-encoded and the undeclared 8-bit Latin subject must both decode to the same
// "Räumung".
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyVerdict,
    testing::Values(
        VerdictCase{"FriendWinsOverBlackListAndCategory",
                    "From: \"Alice\" <ALICE@Friends.example>\r\nSubject: cheap viagra here\r\n"
                    "Reply-To: x@spammer.example\r\n\r\nbody\r\n",
                    "kept",
                    "",
                    "",
                    {}},
        VerdictCase{"BlackListedDomainInOtherCase",
                    "From: Bob <bob@mail.SPAMMER.example>\r\nSubject: cheap viagra here\r\n\r\n", "removed", "kill", "",
                    QStringLiteral("Contains in BlackList")},
        VerdictCase{"CaughtByCategory", "From: dave@example.org\r\nSubject: cheap viagra here\r\n\r\n", "removed",
                    "kill", "Pharmacy", ContainsWordViagra},
        VerdictCase{"QEncodedLatin1Subject",
                    "From: dave@example.org\r\nSubject: =?ISO-8859-1?Q?Gro=DFe_R=E4umung_heute?=\r\n\r\n", "removed",
                    "kill", "Clearance", QStringLiteral("\"Subject\" contains \"Räumung\"")},
        // Spam often sends 8-bit text without declaring it: read as Windows-1252.
        VerdictCase{"RawLatin1Subject", "From: dave@example.org\r\nSubject: \x84Gro\xDF" "e R\xE4umung\x93\r\n\r\n",
                    "removed", "kill", "Clearance", QStringLiteral("\"Subject\" contains \"Räumung\"")},
        VerdictCase{"BEncodedCyrillicSubject",
                    "From: ivan@example.ru\r\n" + base64Subject(QStringLiteral("Дешёвые таблетки здесь")) + "\r\n",
                    "removed", "kill", "Russian", QStringLiteral("\"Subject\" contains word \"таблетки\"")},
        // Mailers cut a long subject into words at any character, folded between them: the
        // white space there is no text, so the word reads whole.
        VerdictCase{"CyrillicSubjectCutInsideAWord",
                    "From: ivan@example.ru\r\nSubject: =?UTF-8?B?" + QStringLiteral("Дешёвые таб").toUtf8().toBase64()
                        + "?=\r\n =?UTF-8?B?" + QStringLiteral("летки здесь").toUtf8().toBase64() + "?=\r\n\r\n",
                    "removed", "kill", "Russian", QStringLiteral("\"Subject\" contains word \"таблетки\"")},
        // The address itself is inside the encoded word: only the decoded From names the friend.
        VerdictCase{"EncodedFromOfFriend",
                    "From: =?UTF-8?B?" + QStringLiteral("Alïce <alice@friends.example>").toUtf8().toBase64() +
                        "?=\r\nSubject: cheap viagra here\r\n\r\n",
                    "kept",
                    "",
                    "",
                    {}},
        VerdictCase{"NotCaughtBodyIgnored",
                    "From: carol@example.org\r\nSubject: Lunch tomorrow\r\n\r\ncheap viagra here\r\n",
                    "kept",
                    "",
                    "",
                    {}},
        // Anyone can write the marker: without a digest it is classified like any message.
        VerdictCase{"MarkerWithoutDigestIsClassified",
                    "X-Sorvex: Filtered\r\nFrom: dave@example.org\r\nSubject: cheap viagra here\r\n\r\n", "removed",
                    "kill", "Pharmacy", ContainsWordViagra}),
    [](const testing::TestParamInfo<VerdictCase> &info) { return std::string(info.param.name); });

// Only a header copy the process run of this data folder mailed is skipped: its digest
// verifies over its own Message-ID under the folder's key. The same digest under another
// Message-ID, a digest made with another folder's key, or one checked in a folder that has
// no key at all verifies nothing, and those copies are classified.
TEST_F(ClassifyTool, SkipsOnlyTheGenuineHeaderCopies)
{
    setUpFilters();
    // Builds a header-only copy carrying the marker and the given digest line; its subject also
    // matches Pharmacy, so any copy that is not skipped comes out removed.
    const auto copy = [](const QByteArray &messageId, const QString &digestLine) {
        return "From: dave@example.org\r\nMessage-ID: " + messageId
               + "\r\nX-Sorvex: Filtered\r\n" + digestLine.toLatin1() + "\r\nSubject: Filtered: cheap viagra here\r\n\r\n";
    };
    // A separate folder, used only to sign a digest under a key that is not this data folder's.
    QTemporaryDir otherFolder;
    ASSERT_TRUE(otherFolder.isValid());
    const QString genuine = filter::markerDigestLine(dataDir(), "<copy@example.org>");
    addToMaildir(QStringLiteral("1genuine"), copy("<copy@example.org>", genuine));
    // Same digest line under a different Message-ID, so verification must fail.
    addToMaildir(QStringLiteral("2otherMessageId"), copy("<forged@example.org>", genuine));
    addToMaildir(QStringLiteral("3otherKey"),
                 copy("<copy@example.org>", filter::markerDigestLine(otherFolder.path(), "<copy@example.org>")));
    const QString removed = QStringLiteral("removed\tkill\tPharmacy\t") + ContainsWordViagra;
    const ToolResult result = classify();
    EXPECT_TOOL_OK(result);
    // A skipped copy shows status "skipped", empty action and category, and the marker header as
    // its reason. Maildir files print in name order, hence the digit prefixes.
    EXPECT_EQ(result.outLines(),
              (QStringList{maildirFile(QStringLiteral("1genuine")) + QStringLiteral("\tskipped\t\t\tX-Sorvex: Filtered"),
                           maildirFile(QStringLiteral("2otherMessageId")) + u'\t' + removed,
                           maildirFile(QStringLiteral("3otherKey")) + u'\t' + removed}));

    // Without its key the folder verifies nothing, and classifying makes none.
    ASSERT_TRUE(QFile::remove(filter::markerKeyFile(dataDir())));
    // All three copies are classified again; only the first is asserted, since it is the one whose
    // verdict changes once the key is gone.
    const QStringList lines = classify().outLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.first(), maildirFile(QStringLiteral("1genuine")) + u'\t' + removed);
    // Classifying must not create a key where none exists.
    EXPECT_FALSE(QFile::exists(filter::markerKeyFile(dataDir())));
}

TEST_F(ClassifyTool, NamesMboxMessagesByPosition)
{
    setUpFilters();
    // The envelope "From " lines split the file into three messages. The body line beginning "From
    // the start" and the quoted ">From" line must stay inside messages 1 and 2, or the numbering
    // would shift.
    const QString mbox =
        writeFile(QStringLiteral("inbox.mbox"), "From dave@example.org Mon Jan  1 00:00:00 2024\n"
                                                "From: dave@example.org\nSubject: cheap viagra here\n\nbody\n"
                                                "From the start this is body text\n\n"
                                                "From carol@example.org Mon Jan  1 00:00:00 2024\n"
                                                "From: carol@example.org\nSubject: Lunch\n\n>From quoted\n\n"
                                                "From bob@spammer.example Mon Jan  1 00:00:00 2024\n"
                                                "From: bob@spammer.example\nSubject: hello\n\n");
    const ToolResult result = run({QStringLiteral("classify"), mbox});
    EXPECT_TOOL_OK(result);
    // Mbox messages are named by file path, a colon and their 1-based position; the third is
    // caught by the black list and so has no category.
    EXPECT_EQ(result.outLines(),
              (QStringList{line(mbox + ":1", "removed", "kill", "Pharmacy", ContainsWordViagra),
                           line(mbox + ":2", "kept", "", "", {}),
                           line(mbox + ":3", "removed", "kill", "", QStringLiteral("Contains in BlackList"))}));
}

TEST_F(ClassifyTool, ReadsMessageFilesFoldersAndMboxInArgumentOrder)
{
    setUpFilters();
    // A lone header line with no blank line after it is still classified as a message.
    const QString single = writeFile(QStringLiteral("one.eml"), "Subject: cheap viagra here\n");
    // b is written before a, yet a is printed first: folder entries come out in name order, and
    // all of the folder's lines precede the single file named after it.
    addToMaildir(QStringLiteral("b"), "Subject: Lunch\n\n");
    addToMaildir(QStringLiteral("a"), "From: x@spammer.example\n\n");
    const ToolResult result = run({QStringLiteral("classify"), path(QStringLiteral("maildir")), single});
    EXPECT_TOOL_OK(result);
    EXPECT_EQ(result.outLines(), (QStringList{line(maildirFile(QStringLiteral("a")), "removed", "kill", "",
                                                   QStringLiteral("Contains in BlackList")),
                                              line(maildirFile(QStringLiteral("b")), "kept", "", "", {}),
                                              line(single, "removed", "kill", "Pharmacy", ContainsWordViagra)}));
}

// Binary data, a line of megabytes and an empty file are messages like others: each gets
// its line, and the header is still classified from what fits in the bounds.
TEST_F(ClassifyTool, TakesHostileFilesInAPlainFolder)
{
    setUpFilters();
    // 3 MiB of zero bytes followed by three non-text bytes; nothing matches a filter, so it is
    // expected as kept.
    writeFile(QStringLiteral("odd/1-binary"), QByteArray(3 * 1024 * 1024, '\0') + "\xff\xfe\x01");
    // "cheap viagra " is 13 bytes; repeated 1,048,576 times it makes one Subject line of
    // 13,631,488 bytes with no line end, still expected to be caught by Pharmacy.
    writeFile(QStringLiteral("odd/2-huge-line"), "Subject: " + QByteArray("cheap viagra ").repeated(1024 * 1024));
    // Zero bytes, yet still a message with its own kept line.
    writeFile(QStringLiteral("odd/3-empty"), {});
    const QString odd = path(QStringLiteral("odd"));
    const ToolResult result = run({QStringLiteral("classify"), odd});
    EXPECT_TOOL_OK(result);
    EXPECT_EQ(result.outLines(),
              (QStringList{line(odd + "/1-binary", "kept", "", "", {}),
                           line(odd + "/2-huge-line", "removed", "kill", "Pharmacy", ContainsWordViagra),
                           line(odd + "/3-empty", "kept", "", "", {})}));
}

// One counting case: whether filters are installed, the extra classify options, which data files
// must change and the categories listing expected afterwards.
struct CountCase {
    const char *name;
    bool withFilters;
    QStringList options;
    QStringList changedFiles; // sorted
    QStringList categories;   // the categories command afterwards
};

class ClassifyCount : public ClassifyTool, public testing::WithParamInterface<CountCase> {};

// Of the three messages only the one caught by a category counts: the friend and the
// black-listed sender are decided before the categories.
TEST_P(ClassifyCount, WritesHitsOnlyWhenAsked)
{
    const CountCase &c = GetParam();
    if (c.withFilters)
        setUpFilters();
    addToMaildir(QStringLiteral("1"), "From: dave@example.org\r\nSubject: cheap viagra here\r\n\r\n");
    addToMaildir(QStringLiteral("2"), "From: alice@friends.example\r\nSubject: cheap viagra here\r\n\r\n");
    addToMaildir(QStringLiteral("3"), "From: bob@spammer.example\r\nSubject: cheap viagra here\r\n\r\n");
    // Created even when no filters were installed, so the fresh-folder cases snapshot an existing
    // folder.
    QDir().mkpath(dataDir());
    // Files are aged before the snapshot that changedFiles later compares against.
    ageDataFiles();
    const FolderState before = dataState();

    const ToolResult result = classify(c.options);
    EXPECT_TOOL_OK(result);
    // Three maildir messages give three lines in every case, with or without filters.
    EXPECT_EQ(result.outLines().size(), 3);

    QStringList changed = changedFiles(before, dataState());
    changed.sort();
    // With filters, only --count changes anything: expr.dat and filters.dat. Without it nothing
    // changes.
    EXPECT_EQ(changed, c.changedFiles);
    const ToolResult categories = run({QStringLiteral("categories"), QStringLiteral("list")});
    EXPECT_TOOL_OK(categories);
    EXPECT_EQ(categories.outLines(), c.categories);
}

// Pharmacy and its one expression carry the same number; the other two categories stay at 0. With
// pharmacyHits 1, both Pharmacy lines read "hits: 1".
QStringList filterCategories(int pharmacyHits)
{
    const QString hits = QString::number(pharmacyHits);
    return {QStringLiteral("Pharmacy\taction: kill\thits: ") + hits,
            QStringLiteral("\t1\tSubject\tContains word\tcase: exact\t\"viagra\"\thits: ") + hits,
            QStringLiteral("Clearance\taction: kill\thits: 0"),
            QStringLiteral("\t1\tSubject\tContains\tcase: exact\t\"Räumung\"\thits: 0"),
            QStringLiteral("Russian\taction: kill\thits: 0"),
            QStringLiteral("\t1\tSubject\tContains word\tcase: exact\t\"таблетки\"\thits: 0")};
}

// The fresh-folder cases write the same three files with and without --count. They list no
// categories, since no filters exist there.
INSTANTIATE_TEST_SUITE_P(Cases, ClassifyCount,
                         testing::Values(CountCase{"WithoutCount", true, {}, {}, filterCategories(0)},
                                         CountCase{"WithCount",
                                                   true,
                                                   {QStringLiteral("--count")},
                                                   {QStringLiteral("expr.dat"), QStringLiteral("filters.dat")},
                                                   filterCategories(1)},
                                         // The built-in rows are written when the tables are opened.
                                         CountCase{"FreshFolderWithoutCount",
                                                   false,
                                                   {},
                                                   {QStringLiteral("Action.dat"), QStringLiteral("Fields.dat"),
                                                    QStringLiteral("Rules.dat")},
                                                   {}},
                                         CountCase{"FreshFolderWithCount",
                                                   false,
                                                   {QStringLiteral("--count")},
                                                   {QStringLiteral("Action.dat"), QStringLiteral("Fields.dat"),
                                                    QStringLiteral("Rules.dat")},
                                                   {}}),
                         [](const testing::TestParamInfo<CountCase> &info) { return std::string(info.param.name); });

// A rule template edited outside the programs into an invalid expression stops the run;
// the hit the first message counted before it is not written.
TEST_F(ClassifyTool, BrokenExpressionStopsWithoutWriting)
{
    setUpFilters();
    {
        // Opened with immediate write mode; the block scope closes the tables before the tool
        // runs.
        filter::FilterTables tables(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
        tables.open();
        // Replaces the pattern of rule id 1 with a malformed regular expression; of the installed
        // expressions, only Clearance's uses rule 1.
        tables.rules.setValue(tables.rules.rowOfId(1), QStringLiteral("RegularExpr"), QStringLiteral("$&(["));
        tables.save(tables.rules);
    }
    addToMaildir(QStringLiteral("1"), "From: dave@example.org\r\nSubject: cheap viagra here\r\n\r\n");
    addToMaildir(QStringLiteral("2"), "From: dave@example.org\r\nSubject: Lunch\r\n\r\n");
    ageDataFiles();
    const FolderState before = dataState();

    // The error must name expression 2, and no data file may change even though the first message
    // already matched Pharmacy.
    const ToolResult result = classify({QStringLiteral("--count")});
    EXPECT_EQ(result.exitCode, 1) << result;
    ASSERT_EQ(result.errLines().size(), 1) << result;
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("sorvex-filter: expression 2 "))) << result;
    EXPECT_EQ(changedFiles(before, dataState()), QStringList());
}

} // namespace
