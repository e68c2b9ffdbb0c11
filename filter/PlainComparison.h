#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace filter {

// The templates of the built-in rules "Equals" and "Is uppercase".
inline const QString EqualsTemplate = QStringLiteral("^(.)*:(\\s)*$&(\\s)*\\Z");
// The Cyrillic capitals А-Я; the built-in modifiers leave "r" off, so Ё is not among them.
inline const QString UppercaseTemplate = QStringLiteral("^(.)*:([A-Z\\d\\s") + QChar(0x0410)
    + QLatin1Char('-') + QChar(0x042F) + QStringLiteral("])+\\Z");

// "Equals" and "Is uppercase" as what they are: comparisons of the text after a colon of the
// field text. The regular-expression engine keeps a frame for every character that "(.)*"
// takes, and past about 20,000 characters its stack runs out and the field reads as not
// matching; "(\s)*(\s)*" around an empty content tries every split of a run of blanks. So
// these two templates, with the options under which "^(.)*:" can reach every colon, are
// answered here in one pass, at any length, exactly as the engine answers them where it
// can; every other template goes to the engine.
class PlainComparison {
public:
    // The comparison the built expression stands for, or nothing when the template or the
    // options are not those of the two rules (or the modifier string is not valid).
    static std::optional<PlainComparison> of(const QString &ruleTemplate, const QString &modifiers,
                                             const QString &content);

    // True when the built expression has a match in the field text (its match is never empty).
    bool matches(QStringView fieldText) const;

private:
    enum class Kind { Equals, Uppercase };

    bool equals(QStringView text) const;
    bool uppercase(QStringView text) const;
    bool isUppercaseClassMember(char32_t c) const;

    Kind m_kind = Kind::Equals;
    QString m_content; // as stored: the escaped form stands for exactly these characters
    bool m_ignoreCase = false;
    bool m_russianRanges = false;
};

} // namespace filter
