#pragma once

#include <QString>
#include <QStringList>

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

} // namespace bench
