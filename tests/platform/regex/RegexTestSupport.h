#pragma once

#include "platform/regex/RegExpr.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Every whole match joined with "|", so that match boundaries show in a failure message.
inline QString allMatches(const QString &pattern, const QString &modifiers, const QString &text)
{
    QStringList matches;
    regex::CollectMatches(0, text, matches, modifiers, pattern);
    return matches.join(u'|');
}
