/*
 * Checks three pure functions of the desktop-entry module against tables of cases:
 * parseDesktopEntry on raw file bytes, isMailClient on built entries, and withoutFieldCodes
 * followed by programName on Exec strings. Each table feeds a value-parameterised suite whose test
 * names come from the case names. PrintTo prints rows by name. Parse results are flattened by
 * described into one string, so a single comparison covers every field and the "no entry" result.
 */
#include "platform/os/DesktopEntry.h"

#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace os;

namespace {

// The entry as "type|name|exec|tryExec|categories|mimeTypes|hidden noDisplay", or "none".
QString described(const std::optional<DesktopEntry> &entry)
{
    // No value means no entry was produced; the rows expect this for an empty text, a text without
    // a [Desktop Entry] group, and a group with only a localised Name.
    if (!entry)
        return QStringLiteral("none");
    // Fields are joined with '|' in declaration order and lists with ','; the rows expect the two
    // flags as 1 or 0, e.g. Hidden=true with NoDisplay=TRUE gives "1 1".
    return QStringList{entry->type, entry->name, entry->exec, entry->tryExec, entry->categories.join(u','),
                       entry->mimeTypes.join(u','),
                       QStringLiteral("%1 %2").arg(entry->hidden).arg(entry->noDisplay)}
        .join(u'|');
}

// Raw file bytes and the flattened entry the parser must give for them.
struct EntryCase {
    const char *name;
    QByteArray text;
    QString expected;
};

void PrintTo(const EntryCase &c, std::ostream *out)
{
    *out << c.name;
}

const EntryCase entryCases[] = {
    {"Thunderbird",
     "[Desktop Entry]\nName=Thunderbird\nComment=Read mail\nExec=/usr/bin/thunderbird %u\nType=Application\n"
     "Categories=Network;Email;\nMimeType=message/rfc822;x-scheme-handler/mailto;\n",
     "Application|Thunderbird|/usr/bin/thunderbird %u||Network,Email|message/rfc822,x-scheme-handler/mailto|0 0"},
    {"CommentsBlanksAndCrLf", "# made by hand\r\n\r\n[Desktop Entry]\r\n  Name = Mail  \r\nType=Application\r\n",
     "Application|Mail|||||0 0"},
    {"LocalisedNameIsNotTheName", "[Desktop Entry]\nName[de]=Post\nName=Mail\n", "|Mail|||||0 0"},
    {"OnlyLocalisedName", "[Desktop Entry]\nName[de]=Post\n", "none"},
    {"FirstOfTwoKeysCounts", "[Desktop Entry]\nName=First\nName=Second\n", "|First|||||0 0"},
    {"KeysAreCaseSensitive", "[Desktop Entry]\nName=Mail\nexec=mail\nhidden=true\n", "|Mail|||||0 0"},
    {"OtherGroupsIgnored",
     "[Desktop Action compose]\nName=Compose\nExec=mail -compose\n[Desktop Entry]\nName=Mail\nExec=mail\n"
     "[Desktop Action inbox]\nExec=mail -inbox\n",
     "|Mail|mail||||0 0"},
    {"SecondDesktopEntryGroupIgnored", "[Desktop Entry]\nName=Mail\n[Desktop Entry]\nExec=mail\n", "|Mail|||||0 0"},
    {"NoGroup", "Name=Mail\nExec=mail\n", "none"},
    {"Empty", "", "none"},
    {"Escapes", "[Desktop Entry]\nName=A\\sB\\\\C\\tD\\qE\nExec=\"/opt/My Mail/run\" --x=\\\\y\n",
     "|A B\\C\tD\\qE|\"/opt/My Mail/run\" --x=\\y||||0 0"},
    {"HiddenAndNoDisplay", "[Desktop Entry]\nName=Mail\nHidden=true\nNoDisplay=TRUE\n", "|Mail|||||1 1"},
    {"FalseFlags", "[Desktop Entry]\nName=Mail\nHidden=false\nNoDisplay=0\n", "|Mail|||||0 0"},
    {"ListsWithoutTrailingSemicolonOrWithEmptyItems", "[Desktop Entry]\nName=M\nCategories=Office;;Email\n",
     "|M|||Office,Email||0 0"},
    {"ValueWithEqualsSign", "[Desktop Entry]\nName=M\nExec=mail --profile=work\n", "|M|mail --profile=work||||0 0"},
    {"LineWithoutEqualsIgnored", "[Desktop Entry]\nName=M\njust text\n=no key\n", "|M|||||0 0"},
    {"Utf8Name", "[Desktop Entry]\nName=\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0\n", QStringLiteral(u"|Почта|||||0 0")},
};

class DesktopEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DesktopEntryTest, ParsesTheDesktopEntryGroup)
{
    // Parsing and flattening in one step, so any field that differs shows up in the single string
    // comparison.
    EXPECT_EQ(described(parseDesktopEntry(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopEntryTest, ::testing::ValuesIn(entryCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct MailClientCase {
    const char *name;
    DesktopEntry entry;
    bool expected;
};

void PrintTo(const MailClientCase &c, std::ostream *out)
{
    *out << c.name;
}

// A shown Application whose name and exec are fixed and whose tryExec is empty; only categories,
// MIME types and the two flags vary between rows.
DesktopEntry application(QStringList categories, QStringList mimeTypes, bool hidden = false, bool noDisplay = false)
{
    return {QStringLiteral("Application"), QStringLiteral("M"), QStringLiteral("m"), {}, categories, mimeTypes,
            hidden, noDisplay};
}

// The rows expect a match through the Email category (case-sensitive) or the mailto scheme
// handler. There must be no match when the entry is hidden or not displayed, or when its type is
// not Application.
const MailClientCase mailClientCases[] = {
    {"EmailCategory", application({QStringLiteral("Network"), QStringLiteral("Email")}, {}), true},
    {"MailtoHandler", application({}, {QStringLiteral("x-scheme-handler/mailto")}), true},
    {"Neither", application({QStringLiteral("Network")}, {QStringLiteral("text/html")}), false},
    {"CategoryCaseMatters", application({QStringLiteral("email")}, {}), false},
    {"Hidden", application({QStringLiteral("Email")}, {}, true), false},
    {"NoDisplay", application({QStringLiteral("Email")}, {}, false, true), false},
    {"NotAnApplication",
     {QStringLiteral("Link"), QStringLiteral("M"), {}, {}, {QStringLiteral("Email")}, {}, false, false}, false},
};

class IsMailClientTest : public ::testing::TestWithParam<MailClientCase> {};

TEST_P(IsMailClientTest, ShownApplicationsThatReadMail)
{
    EXPECT_EQ(isMailClient(GetParam().entry), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsMailClientTest, ::testing::ValuesIn(mailClientCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The Exec value, the command once field codes are removed, and the program name taken from that
// command.
struct CommandCase {
    const char *name;
    QString exec;
    QString command;
    QString program;
};

void PrintTo(const CommandCase &c, std::ostream *out)
{
    *out << c.name;
}

// Every listed code is removed along with the blanks around it, and "%%" becomes "%". A code
// inside a word is cut out, leaving "--open=", while a lone trailing "%" stays. The program is the
// last path segment of the first word, with quotes and escapes resolved: "/opt/a\"b/mail\\x" gives
// mail\x.
const CommandCase commandCases[] = {
    {"TrailingCode", QStringLiteral("/usr/bin/thunderbird %u"), QStringLiteral("/usr/bin/thunderbird"),
     QStringLiteral("thunderbird")},
    {"CodesInTheMiddle", QStringLiteral("evolution %U --component=mail %f"),
     QStringLiteral("evolution --component=mail"), QStringLiteral("evolution")},
    {"EveryCode", QStringLiteral("m %f %F %u %U %d %D %n %N %i %c %k %v %m -x"), QStringLiteral("m -x"),
     QStringLiteral("m")},
    {"PercentKept", QStringLiteral("mail --ratio=50%% %u"), QStringLiteral("mail --ratio=50%"),
     QStringLiteral("mail")},
    {"CodeInsideAWord", QStringLiteral("mail --open=%u"), QStringLiteral("mail --open="), QStringLiteral("mail")},
    {"CodeFirst", QStringLiteral("%k mail"), QStringLiteral("mail"), QStringLiteral("mail")},
    {"LonePercentAtTheEnd", QStringLiteral("mail %"), QStringLiteral("mail %"), QStringLiteral("mail")},
    {"QuotedProgramWithBlanks", QStringLiteral("\"/opt/My Mail/run mail\" %u"),
     QStringLiteral("\"/opt/My Mail/run mail\""), QStringLiteral("run mail")},
    {"QuotedProgramWithEscapes", QStringLiteral("\"/opt/a\\\"b/mail\\\\x\" -n"),
     QStringLiteral("\"/opt/a\\\"b/mail\\\\x\" -n"), QStringLiteral("mail\\x")},
    {"BareName", QStringLiteral("claws-mail"), QStringLiteral("claws-mail"), QStringLiteral("claws-mail")},
    {"TabsBetweenWords", QStringLiteral("\tgeary\t%u"), QStringLiteral("geary"), QStringLiteral("geary")},
    {"Empty", QString(), QString(), QString()},
};

class CommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTest, FieldCodesGoAndTheProgramIsTheFirstWord)
{
    // Codes are removed first and programName works on the cleaned command, so it never sees a %
    // code.
    const QString command = withoutFieldCodes(GetParam().exec);
    EXPECT_EQ(command, GetParam().command);
    EXPECT_EQ(programName(command), GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandTest, ::testing::ValuesIn(commandCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
