#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace postwick {

// A failure the user caused or can fix; main() prints it as one line and exits with 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct Invocation {
    QString dataDir;    // empty: the default data folder
    bool headless = false;
    bool help = false;
    QStringList words;  // the command and its operands, e.g. users add ann
    QMap<QString, QString> options; // "--name value" options after the command
};

// Reads the arguments after the program name. Global options come first (--data-dir DIR,
// --headless, --help); each "--name value" after the command word must be one of
// `valueOptions`. Throws UsageError.
Invocation parseInvocation(const QStringList &arguments, const QStringList &valueOptions);

QString usageText();

} // namespace postwick
