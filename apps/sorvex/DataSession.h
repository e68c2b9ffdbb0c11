#pragma once

#include "apps/sorvex/Commands.h"
#include "desktop/mail/DataModule.h"

namespace sorvexapp {

// The data module of the data folder the command line names, opened as the program opens
// it at start (stored passwords of old forms are turned into the new ones); its notices go
// to stderr.
class DataSession {
public:
    explicit DataSession(CommandContext &context);

    desktop::TDM &dm() { return m_dm; }
    // The row of the identity of that name; throws cli::UsageError when there is none.
    int identityRow(const QString &name) const;
    // Logs the identity of that name in (TDM::logIn), its password read from `in` when it
    // has one; throws cli::UsageError when there is no such identity or the password is wrong.
    // Returns its row.
    int logIn(const QString &name, QTextStream &in);

private:
    desktop::TDM m_dm;
};

// The size of a field of the desktop's tables, for checking a value before it is cut.
int fieldChars(const QList<table::Field> &fields, const QString &name);
// The value trimmed; cli::UsageError when it is blank, longer than maxChars or holds a
// control character. `what` names it in the error ("--host").
QString checkedText(const QString &value, const QString &what, int maxChars);

} // namespace sorvexapp
