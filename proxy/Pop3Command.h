#pragma once

#include <QString>

namespace proxy {

// A received line cut at its first blank: the word upper-cased (A-Z only, so no other
// letter can turn into a command word), the rest with blanks at both ends removed.
struct Pop3CommandLine {
    QString word;
    QString rest;
};

Pop3CommandLine splitCommandLine(const QString &line);

// The index-th (from 0) blank-separated word of the rest read as a number: its leading
// sign and decimal digits, 0 when the word is missing or does not begin with a number.
// Values beyond the range of int are held at its ends.
int numericArgument(const QString &rest, int index);

// The received line as the log may show it. A line that begins, after any white space,
// with PASS or AUTH in any letter case carries a secret however the client spelled the
// rest (tab, no separator, leading blank): only that word, upper-cased, is kept.
QString loggableCommandLine(const QString &line);

} // namespace proxy
