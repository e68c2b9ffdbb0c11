// The hand-written field cutter stands in for the built-in Fields expressions: on every
// header the engine can still match, it must give exactly the engine's MatchAll.
#include "filter/FieldCutter.h"
#include "filter/FilterTables.h"

#include <gtest/gtest.h>

namespace {

// Built-in field forms: an anchored name, a colon (followed by a blank for To, and preceded by a
// blank for X-Sieve), the rest of the line, then any number of CR LF plus whitespace continuation
// lines.
const QString SubjectRow = QStringLiteral("^Subject:(.*)(\\r\\n\\s+(.*))*");
const QString ToRow = QStringLiteral("^To: (.*)(\\r\\n\\s+(.*))*");
const QString SieveRow = QStringLiteral("^ X-Sieve:(.*)(\\r\\n\\s+(.*))*");
// The i modifier lets the name match in any case; CaseMustAgreeWithoutI uses "mg-i-r-s" to switch
// it off.
const QString FieldModifiers = QStringLiteral("mgi-r-s");

struct CutCase {
    const char *name;
    QString expression;
    QString modifiers;
    QString header;
};

// The engine's matchAll on the same expression and modifiers; every cut below is checked against
// it.
QString engineMatchAll(const CutCase &c)
{
    return regex::Pattern(c.expression, regex::parseModifiers(c.modifiers)).matchAll(c.header);
}

class FieldCutterTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(FieldCutterTest, CutsWhatTheEngineMatches)
{
    const CutCase &c = GetParam();
    // Each case asserts both that the cutter handles the form without the engine and that its text
    // equals the engine's, character for character.
    const filter::FieldCutter cutter(c.expression, c.modifiers);
    EXPECT_FALSE(cutter.usesEngine());
    EXPECT_EQ(cutter.cut(c.header).toStdString(), engineMatchAll(c).toStdString());
}

// The cases cover folding by blanks and by CR LF, lone CR and LF, Unicode line and space
// characters, characters outside the basic plane, and empty or fieldless headers. Per the case
// names, U+00A0, U+180E and U+3000 after CR LF continue the field while U+200B does not, so the
// cutter must follow the engine's whitespace set, not just ASCII blanks.
INSTANTIATE_TEST_SUITE_P(
    BuiltInForms, FieldCutterTest,
    ::testing::Values(
        CutCase{"FoldedLines", SubjectRow, FieldModifiers, "To: a\r\nSubject: cheap\r\n pills\r\n\tnow\r\nX: y\r\n"},
        CutCase{"EveryOccurrenceJoined", SubjectRow, FieldModifiers, "Subject: one\r\nX: y\r\nsubject: two\r\n"},
        CutCase{"FoldedLineHoldingTheName", SubjectRow, FieldModifiers, "Subject: a\r\n Subject: b\r\nSubject: c"},
        CutCase{"NotAPrefixOfALongerName", SubjectRow, FieldModifiers, "X-Subject: a\r\nSubject: b"},
        CutCase{"CaseMustAgreeWithoutI", SubjectRow, QStringLiteral("mg-i-r-s"), "subject: a\r\nSubject: b"},
        CutCase{"LongSIgnoringCase", SubjectRow, FieldModifiers, QStringLiteral(u"\u017Fubject: long s\r\n")},
        CutCase{"BlankRequiredAfterTheColon", ToRow, FieldModifiers, "To:a\r\nTo: b\r\n c"},
        CutCase{"LeadingBlankInTheName", SieveRow, FieldModifiers, "X-Sieve: a\r\n X-Sieve: b\r\n c"},
        CutCase{"EmptyLineOfBlanksFolds", SubjectRow, FieldModifiers, "Subject: a\r\n \r\n b\r\nX: c"},
        CutCase{"CrLfAfterCrLfFolds", SubjectRow, FieldModifiers, "Subject: a\r\n\r\n b\r\nX: c"},
        CutCase{"LoneLineFeedInTheBlanks", SubjectRow, FieldModifiers, "Subject: a\r\n \n x\r\n y\nz"},
        CutCase{"LoneCarriageReturnEndsTheLine", SubjectRow, FieldModifiers, "Subject: a\rb\r\n c"},
        CutCase{"LoneLineFeedEndsTheLine", SubjectRow, FieldModifiers, "To: a\nSubject: b\nX: c\n"},
        CutCase{"NextLineWithoutBlank", SubjectRow, FieldModifiers, "Subject: a\r\nb: c"},
        CutCase{"AfterVerticalTab", SubjectRow, FieldModifiers, "x\vSubject: after VT\r\n y"},
        CutCase{"AfterLineSeparator", SubjectRow, FieldModifiers, QStringLiteral(u"x\u2028Subject: after LS\u2029 y")},
        CutCase{"NextLineEndsTheLine", SubjectRow, FieldModifiers, QStringLiteral(u"Subject: a\u0085b\r\n c")},
        CutCase{"NextLineInTheBlanks", SubjectRow, FieldModifiers, QStringLiteral(u"Subject: a\r\n\u0085b")},
        CutCase{"NoBreakSpaceFolds", SubjectRow, FieldModifiers, QStringLiteral(u"Subject: a\r\n\u00A0b")},
        CutCase{"MongolianVowelSeparatorFolds", SubjectRow, FieldModifiers, QStringLiteral(u"Subject: a\r\n\u180Eb")},
        CutCase{"IdeographicSpaceFolds", SubjectRow, FieldModifiers, QStringLiteral(u"Subject: a\r\n\u3000b")},
        CutCase{"ZeroWidthSpaceDoesNotFold", SubjectRow, FieldModifiers, QStringLiteral(u"Subject: a\r\n\u200Bb")},
        CutCase{"CharactersBeyondTheBasicPlane", SubjectRow, FieldModifiers,
                QStringLiteral(u"Subject: \U0001F600 a\r\n \U0001F600")},
        CutCase{"HeaderStartingWithALineEnd", SubjectRow, FieldModifiers, "\r\nSubject: x"},
        CutCase{"EmptyFieldAtTheEnd", SubjectRow, FieldModifiers, "X: y\r\nSubject:"},
        CutCase{"FoldingCrLfAtTheEnd", SubjectRow, FieldModifiers, "Subject: a\r\n"},
        CutCase{"NoSuchField", SubjectRow, FieldModifiers, "From: a\r\nTo: b\r\n"},
        CutCase{"EmptyHeader", SubjectRow, FieldModifiers, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FieldCutter, EveryBuiltInRowIsCutByHand)
{
    // Every row returned by builtInFields must be cut without the engine.
    for (const QVariantMap &row : filter::builtInFields()) {
        const QString expression = row.value(QStringLiteral("RegularExpr")).toString();
        SCOPED_TRACE(expression.toStdString());
        EXPECT_FALSE(filter::FieldCutter(expression, row.value(QStringLiteral("Modifier")).toString()).usesEngine());
    }
}

// Other expressions and options keep the engine's reading.
TEST(FieldCutter, OtherFormsGoToTheEngine)
{
    // A lazy group, a wildcard in the name, no continuation group, no name at all, and modifier
    // sets other than FieldModifiers all fall back to the engine.
    const std::pair<QString, QString> forms[] = {
        {QStringLiteral("^Subject:(.*?)(\\r\\n\\s+(.*))*"), FieldModifiers},
        {QStringLiteral("^Sub.ect:(.*)(\\r\\n\\s+(.*))*"), FieldModifiers},
        {QStringLiteral("^Subject:(.*)"), FieldModifiers},
        {QStringLiteral("^(.*)(\\r\\n\\s+(.*))*"), FieldModifiers},
        {SubjectRow, QStringLiteral("mgis")},
        {SubjectRow, QStringLiteral("gi")},
        {SubjectRow, QStringLiteral("mgix")},
        {SubjectRow, QStringLiteral("m-g")},
    };
    for (const auto &[expression, modifiers] : forms) {
        SCOPED_TRACE((expression + u' ' + modifiers).toStdString());
        const filter::FieldCutter cutter(expression, modifiers);
        EXPECT_TRUE(cutter.usesEngine());
        // All forms run on one header with a folded Subject and a lower-case second Subject, and
        // the fallback must still give the engine's result.
        const CutCase c{"", expression, modifiers, "Subject: a\r\n b\r\nsubject: c"};
        EXPECT_EQ(cutter.cut(c.header), engineMatchAll(c));
    }
}

TEST(FieldCutter, RejectsWhatTheEngineRejects)
{
    // An unbalanced group and the unknown modifier q both throw regex::Error when the cutter is
    // constructed.
    EXPECT_THROW(filter::FieldCutter(QStringLiteral("^Subject:(.*"), FieldModifiers), regex::Error);
    EXPECT_THROW(filter::FieldCutter(SubjectRow, QStringLiteral("mgq")), regex::Error);
}

// Where the engine's stack runs out (it reads this field as missing), the cutter goes on.
TEST(FieldCutter, SubjectFoldedOverTenThousandLines)
{
    // 10,000 continuation lines plus a final one; the expected result is the whole field from
    // "Subject:" through " last", without the CR LF that ends it.
    QString subject = QStringLiteral("Subject: first");
    for (int line = 0; line < 10000; ++line)
        subject += QStringLiteral("\r\n folded");
    subject += QStringLiteral("\r\n last");
    const QString header = QStringLiteral("From: a@example.org\r\n") + subject + QStringLiteral("\r\nTo: b\r\n");
    EXPECT_EQ(filter::cutField(header, SubjectRow, FieldModifiers), subject);
}

} // namespace
