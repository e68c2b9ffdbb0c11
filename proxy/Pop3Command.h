#pragma once

#include <QString>

namespace proxy {

// One entry of the POP3 server's command table: the command word and its code.
struct TTagCode {
    const char *Word;
    int Code;
};

enum class Pop3CommandCode {
    Noop = 0,
    Uidl = 1,
    User = 2,
    Pass = 3,
    Stat = 4,
    Top = 5,
    List = 6,
    Retr = 7,
    Rset = 8,
    Dele = 9,
    Quit = 10,
};

constexpr int Pop3CommandCount = 11;

// A received line cut at its first blank: the word upper-cased (A-Z only, so no other
// letter can turn into a command word), the rest with blanks at both ends removed.
struct Pop3CommandLine {
    QString word;
    QString rest;
};

Pop3CommandLine splitCommandLine(const QString &line);

// The code of the word in the command table, searched in table order; -1 when the word is
// not in the table. The word must already be upper-cased.
int findCommandCode(const QString &word);

// The index-th (from 0) blank-separated word of the rest read as a number: its leading
// sign and decimal digits, 0 when the word is missing or does not begin with a number.
// Values beyond the range of int are held at its ends.
int numericArgument(const QString &rest, int index);

} // namespace proxy
