#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <exception>

#include <stdexcept>

namespace bench {

// "--name value" from the command line, or the fallback when it is not given.
inline QString stringArgument(const QStringList &arguments, const QString &name, const QString &fallback)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0)
        return fallback;
    if (at + 1 >= arguments.size())
        throw std::invalid_argument((name + QStringLiteral(" needs a value")).toStdString());
    return arguments.at(at + 1);
}

// A positive number after "--name".
inline int countArgument(const QStringList &arguments, const QString &name, int fallback)
{
    bool ok = false;
    const int value = stringArgument(arguments, name, QString::number(fallback)).toInt(&ok);
    if (!ok || value < 1)
        throw std::invalid_argument((name + QStringLiteral(" needs a positive number")).toStdString());
    return value;
}

// The main function of a comparison program: run(arguments) answers the exit code; an
// exception ends the program with code 2 and its text after the program's name.
inline int runComparison(int argc, char *argv[], const char *name, int (*run)(const QStringList &))
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 2;
    }
}

} // namespace bench
