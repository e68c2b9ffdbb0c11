/*
 * Finds translator calls in source text and checks them, together with a list of built keys,
 * against one section of a language file. findTranslateCalls runs a regular expression over the
 * text. For each call it records the line, the literal first-argument key if there is one, and
 * whether a nearby comment names generated-keys.txt. readGeneratedKeys parses that list, and
 * coverageProblems takes both results and reports what the section lacks.
 */
#include "KeyScanner.h"

#include <QRegularExpression>

namespace i18ntest {

namespace {

const QString generatedKeysFile = QStringLiteral("generated-keys.txt");

int lineOf(const QString &source, qsizetype offset)
{
    return int(source.left(offset).count(u'\n')) + 1;
}

// The call's own line and the one above, where a comment may name the generated-keys list.
bool marksGeneratedKeys(const QString &source, qsizetype offset)
{
    const qsizetype lineStart = source.lastIndexOf(u'\n', offset) + 1;
    // lineStart - 2 steps over the newline that ends the previous line. For "// x\nt->T" with the
    // call at offset 5, lineStart is 5, the search from 3 finds nothing, and previousStart is 0.
    const qsizetype previousStart = lineStart > 0 ? source.lastIndexOf(u'\n', lineStart - 2) + 1 : 0;
    qsizetype lineEnd = source.indexOf(u'\n', offset);
    if (lineEnd < 0)
        lineEnd = source.size();
    // Any occurrence of the file name in that span counts, whether in a comment or elsewhere.
    return source.mid(previousStart, lineEnd - previousStart).contains(generatedKeysFile);
}

} // namespace

QList<TranslateCall> findTranslateCalls(const QString &file, const QString &source)
{
    static const QRegularExpression call(QStringLiteral(R"((?:\.|->)\s*Translate\s*\()"));
    // \G anchors the match at the offset passed to match(), so only whitespace may stand between
    // the parenthesis and QStringLiteral. The trailing comma makes the literal the first argument,
    // so "prefix + QStringLiteral(".Run")" yields no key.
    static const QRegularExpression literalKey(
        QStringLiteral(R"re(\G\s*QStringLiteral\(\s*"([^"\\\n]*)"\s*\)\s*,)re"));
    QList<TranslateCall> calls;
    for (const QRegularExpressionMatch &match : call.globalMatch(source)) {
        const QRegularExpressionMatch key = literalKey.match(source, match.capturedEnd());
        // Line and marking are taken from the "." or "->", not from the key.
        const qsizetype at = match.capturedStart();
        calls.append({file, lineOf(source, at), key.hasMatch() ? key.captured(1) : QString(),
                      marksGeneratedKeys(source, at)});
    }
    return calls;
}

QStringList readGeneratedKeys(const QString &text)
{
    QStringList keys;
    for (const QString &line : text.split(u'\n')) {
        const QString key = line.trimmed();
        if (!key.isEmpty() && !key.startsWith(u'#'))
            keys.append(key);
    }
    return keys;
}

QStringList coverageProblems(const QList<TranslateCall> &calls, const QStringList &generatedKeys,
                             const IniFile &languageFile, const QString &section)
{
    QStringList problems;
    for (const TranslateCall &call : calls) {
        const QString where = QStringLiteral("%1:%2: ").arg(call.file).arg(call.line);
        // A marked call without a literal key is not checked here; its keys are checked through
        // the list below.
        if (call.key.isEmpty() && !call.marked)
            problems.append(where + QStringLiteral("key is no QStringLiteral and names no ") + generatedKeysFile);
        else if (!call.key.isEmpty() && !languageFile.contains(section, call.key))
            problems.append(where + QStringLiteral("key %1 missing from [%2]").arg(call.key, section));
    }
    // Listed keys carry no line, so they are reported under the list's file name.
    for (const QString &key : generatedKeys) {
        if (!languageFile.contains(section, key))
            problems.append(generatedKeysFile + QStringLiteral(": key %1 missing from [%2]").arg(key, section));
    }
    return problems;
}

} // namespace i18ntest
