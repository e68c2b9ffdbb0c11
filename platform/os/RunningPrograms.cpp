#include "platform/os/RunningPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace os {

namespace {

// The start of a command line is all that is read of it: its first words.
constexpr qint64 CommandLineReadBytes = 4096;
// The kernel keeps this much of a process's name (TASK_COMM_LEN less its NUL).
constexpr qsizetype ProcessNameBytes = 15;
// A script's file is the first or second argument of its interpreter ("#!/bin/sh" or
// "#!/usr/bin/python3 -u").
constexpr qsizetype ScriptArgumentsLooked = 3;

QString baseName(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The program file of the process: the link target of "exe", without the mark the kernel
// adds once the file was replaced (a program updated while it runs).
QString executableName(const QString &processFolder)
{
    QString target = QFileInfo(processFolder + QStringLiteral("/exe")).symLinkTarget();
    const QLatin1String deletedMark(" (deleted)");
    if (target.endsWith(deletedMark))
        target.chop(deletedMark.size());
    return baseName(target);
}

QByteArray readStart(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(maxBytes) : QByteArray();
}

// The base names of the process's first arguments (argv[0] first).
QStringList argumentNames(const QString &processFolder)
{
    QStringList names;
    for (const QByteArray &argument : readStart(processFolder + QStringLiteral("/cmdline"), CommandLineReadBytes).split('\0')) {
        if (names.size() == ScriptArgumentsLooked)
            break;
        names.append(baseName(QString::fromLocal8Bit(argument)));
    }
    return names;
}

// The name the kernel gave the process: for a script run through its "#!" line, the
// script's file name, cut to ProcessNameBytes.
QString processName(const QString &processFolder)
{
    return QString::fromLocal8Bit(readStart(processFolder + QStringLiteral("/comm"), ProcessNameBytes + 1).trimmed());
}

// The program names of one process: its executable, argv[0], and the script it runs (the
// argument whose name the kernel's process name begins).
QStringList programNames(const QString &processFolder)
{
    const QStringList arguments = argumentNames(processFolder);
    QStringList names{executableName(processFolder), arguments.value(0)};
    const QString kernelName = processName(processFolder);
    for (qsizetype i = 1; i < arguments.size() && !kernelName.isEmpty(); ++i) {
        if (arguments.at(i).left(ProcessNameBytes) == kernelName)
            names.append(arguments.at(i));
    }
    return names;
}

} // namespace

QStringList runningProgramNames(const QString &procFolder)
{
    QSet<QString> names;
    const QDir proc(procFolder);
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!std::all_of(entry.begin(), entry.end(), [](QChar c) { return c.isDigit(); }))
            continue;
        const QString processFolder = proc.filePath(entry);
        for (const QString &name : programNames(processFolder)) {
            if (!name.isEmpty())
                names.insert(name);
        }
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

} // namespace os
