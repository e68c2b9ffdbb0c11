/*
 * Checks parseModifiers. It applies the letters i, r, s, g, m and x on top of defaults where r, s
 * and g are on and i, m and x are off. Anything else is rejected with a regex::Error whose message
 * quotes the whole modifier string.
 */
#include "RegexTestSupport.h"

namespace {

using regex::Options;

Options make(bool ignoreCase, bool russianRanges, bool dotAll, bool greedy, bool multiLine,
             bool extended)
{
    return Options{ignoreCase, russianRanges, dotAll, greedy, multiLine, extended};
}

// Options are compared as text so that a failure shows all six flags by letter, in the same i r s
// g m x order that make takes.
std::string describe(const Options &o)
{
    return QStringLiteral("i=%1 r=%2 s=%3 g=%4 m=%5 x=%6")
            .arg(int(o.ignoreCase)).arg(int(o.russianRanges)).arg(int(o.dotAll))
            .arg(int(o.greedy)).arg(int(o.multiLine)).arg(int(o.extended))
            .toStdString();
}

struct ModifierCase {
    const char *name;
    QString modifiers;
    Options expected; // i, r, s, g, m, x
};

// Letters are read without regard to case. A letter before the first dash switches its flag on,
// and every letter after that dash switches its flag off; further dashes change nothing, and the
// last mention wins. So "x--i-x" leaves x off, and "mg-i-r-s" turns m and g on and i, r and s off.
const ModifierCase modifierCases[] = {
    {"EmptyGivesDefaults", "", make(false, true, true, true, false, false)},
    {"FieldRows", "mgi-r-s", make(true, false, false, true, true, false)},
    {"MostRules", "mg-i-r-s", make(false, false, false, true, true, false)},
    {"UppercaseRule", "mg-ir-s", make(false, false, false, true, true, false)},
    {"UpperCaseLetters", "MGI-R-S", make(true, false, false, true, true, false)},
    {"MixedCaseLetters", "mGi-R-s", make(true, false, false, true, true, false)},
    {"LoneDashChangesNothing", "-", make(false, true, true, true, false, false)},
    {"DashSwitchesOffEveryLaterLetter", "-gsrm", make(false, false, false, false, false, false)},
    {"FurtherDashesKeepSwitchingOff", "x--i-x", make(false, true, true, true, false, false)},
    {"LetterBeforeDashStaysOn", "x-g", make(false, true, true, false, false, true)},
    {"LaterLetterWins", "i-i", make(false, true, true, true, false, false)},
    {"RepeatedLetter", "mm", make(false, true, true, true, true, false)},
    {"EveryLetterOn", "irsgmx", make(true, true, true, true, true, true)},
    {"EveryLetterOff", "-irsgmx", make(false, false, false, false, false, false)},
};

TEST(Modifiers, ParsesLettersOnTopOfDefaults)
{
    for (const ModifierCase &c : modifierCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(regex::parseModifiers(c.modifiers)), describe(c.expected));
    }
}

struct InvalidModifierCase {
    const char *name;
    QString modifiers;
};

const InvalidModifierCase invalidModifierCases[] = {
    {"UnknownLetter", "mgq"},
    {"TrailingBlank", "mg-i-r-s "},
    {"PlusSign", "m+g"},
    {"Digit", "m1"},
    // Upper-cases to I only outside ASCII; must not pass for the letter i.
    {"DotlessSmallI", QStringLiteral(u"\u0131")},
    {"DottedCapitalI", QStringLiteral(u"\u0130")},
    {"CyrillicLetterLookingLikeX", QStringLiteral(u"\u0445")},
};

TEST(Modifiers, RejectsEveryOtherCharacterNamingIt)
{
    for (const InvalidModifierCase &c : invalidModifierCases) {
        SCOPED_TRACE(c.name);
        try {
            regex::parseModifiers(c.modifiers);
            ADD_FAILURE() << "no error for " << c.modifiers.toStdString();
        } catch (const regex::Error &e) {
            // The message must contain the whole modifier string in double quotes, not only the
            // bad character.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u'"' + c.modifiers + u'"')) << e.what();
        }
    }
}

TEST(Modifiers, ConvenienceFormsRejectUnknownLetters)
{
    QStringList out;
    EXPECT_THROW(regex::MatchAll("abc", "b", "mgz"), regex::Error);
    EXPECT_THROW(regex::CollectMatches(0, "abc", out, "q", "b"), regex::Error);
    // The bad modifier string throws before CollectMatches appends anything.
    EXPECT_TRUE(out.isEmpty());
}

} // namespace
