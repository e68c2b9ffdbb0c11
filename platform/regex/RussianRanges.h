#pragma once

#include <QList>
#include <QString>

// The "r" modifier: PCRE2 compiles against Unicode, where ё (U+0451) and Ё (U+0401) lie
// outside а-я and А-Я. This rewrite makes a character-class range that covers а-я also take ё,
// and one that covers А-Я also take Ё, by inserting the letter into the class just before the
// range. Everything outside character classes is copied unchanged.
namespace regex::detail {

struct RewrittenPattern {
    QString text;
    // Positions in text of the inserted letters (one UTF-16 unit each), ascending; used to
    // point an engine error back into the pattern as the user wrote it.
    QList<qsizetype> insertedAt;
};

// extended: the pattern uses free spacing, so "#" outside a class starts a comment.
RewrittenPattern addYoToRussianRanges(const QString &pattern, bool extended);

} // namespace regex::detail
