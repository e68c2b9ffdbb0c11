#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// A command line split into a program and its arguments the way a POSIX shell splits words,
// with environment references expanded, but without a shell: nothing else of the shell's
// language (pipes, redirections, globbing) has a meaning; such characters are plain text.
namespace os {

// The value of an environment variable; an unknown name gives an empty value.
using EnvironmentLookup = std::function<QString(const QString &name)>;

// This process's environment.
QString systemEnvironmentValue(const QString &name);

struct CommandWords {
    QStringList words;  // the program first
    // The command with every reference replaced by its value, quotes and backslashes kept:
    // the command line as expanded, whose length a caller may limit.
    QString expanded;
    // Why the command cannot be split (a quote or "${" left open, a backslash at the end);
    // empty when it can.
    QString error;
};

// Words are separated by blanks, tabs and line ends. A backslash keeps the next character
// as it is (a backslash before a line end removes both); single quotes keep everything up
// to the next single quote; inside double quotes a backslash keeps only $ ` " \ and a line
// end. References "$NAME", "${NAME}" and, as on Windows, "%NAME%" (a name is a letter or
// "_" followed by letters, digits and "_") are expanded outside single quotes; a value
// expanded outside quotes is split at its blanks into words, one inside double quotes stays
// in its word, and quotes or backslashes in a value are plain text. A "$" or "%" that
// starts no reference is plain text.
CommandWords splitCommandWords(QStringView command, const EnvironmentLookup &lookup);

} // namespace os
