#pragma once

#include "platform/ini/IniFile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace i18ntest {

// A call of Translate on a translator ("x->Translate(" or "x.Translate(") in a source text.
struct TranslateCall {
    QString file;
    int line = 0;         // of the call, counted from 1
    QString key;          // empty when the key is no QStringLiteral of its own
    bool marked = false;  // the call or the line above names the generated-keys list
};

QList<TranslateCall> findTranslateCalls(const QString &file, const QString &source);

// The keys of the generated-keys list: one a line, blank lines and "#" comments skipped.
QStringList readGeneratedKeys(const QString &text);

// What is wrong with the calls against the language file, one line per fault ("file:line:
// ..."): a literal key the section lacks, a call without a literal key that does not name
// the generated-keys list, a listed key the section lacks.
QStringList coverageProblems(const QList<TranslateCall> &calls, const QStringList &generatedKeys,
                             const IniFile &languageFile, const QString &section);

} // namespace i18ntest
