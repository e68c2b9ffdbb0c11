/*
 * Splits a command line into words with a Splitter that walks it once, character by character. run
 * hands each character to the handler for blanks, backslashes, quotes or references. The handlers
 * add to the current word, end it at blanks and copy what they consumed into the expanded text,
 * with each reference copied as its value. The first failure stops the walk, and the result then
 * holds only the error.
 */
#include "platform/os/CommandWords.h"

namespace os {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool startsName(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool continuesName(QChar c)
{
    return startsName(c) || (c >= u'0' && c <= u'9');
}

// The length of the name that starts at `from`; 0 when none does.
qsizetype nameLength(QStringView text, qsizetype from)
{
    if (from >= text.size() || !startsName(text[from]))
        return 0;
    qsizetype end = from + 1;
    while (end < text.size() && continuesName(text[end]))
        ++end;
    return end - from;
}

// Builds the words one character at a time.
class Splitter {
public:
    Splitter(QStringView command, const EnvironmentLookup &lookup) : m_command(command), m_lookup(lookup) {}

    CommandWords run()
    {
        while (m_at < m_command.size() && m_result.error.isEmpty()) {
            const QChar c = m_command[m_at];
            if (isBlank(c)) {
                endWord();
                copy(1);
            } else if (c == u'\\') {
                unquotedBackslash();
            } else if (c == u'\'') {
                singleQuoted();
            } else if (c == u'"') {
                doubleQuoted();
            } else if (!reference(false)) {
                m_word += c;
                m_wordStarted = true;
                copy(1);
            }
        }
        // A failed split gives neither words nor expanded text, only the reason.
        if (!m_result.error.isEmpty())
            return {{}, {}, m_result.error};
        endWord();
        return m_result;
    }

private:
    void copy(qsizetype length)
    {
        m_result.expanded += m_command.sliced(m_at, length);
        m_at += length;
    }

    void endWord()
    {
        // m_wordStarted, not the word's text, decides: "" and '' each give an empty word, while an
        // unquoted reference to an empty value gives none.
        if (m_wordStarted)
            m_result.words.append(m_word);
        m_word.clear();
        m_wordStarted = false;
    }

    void fail(const QString &error) { m_result.error = error; }

    void unquotedBackslash()
    {
        if (m_at + 1 >= m_command.size())
            return fail(QStringLiteral("the command ends with a backslash"));
        const QChar next = m_command[m_at + 1];
        // A backslash before a line end joins the lines: neither character goes into the word, and
        // they start no word.
        if (next != u'\n') {
            m_word += next;
            m_wordStarted = true;
        }
        copy(2);
    }

    void singleQuoted()
    {
        const qsizetype close = m_command.indexOf(u'\'', m_at + 1);
        if (close < 0)
            return fail(QStringLiteral("a single quote is not closed"));
        // Everything between the quotes goes in unchanged, so '$HOME' stays literal.
        m_word += m_command.sliced(m_at + 1, close - m_at - 1);
        m_wordStarted = true;
        copy(close + 1 - m_at);
    }

    void doubleQuoted()
    {
        // Started at the opening quote, so that "" makes an empty word.
        m_wordStarted = true;
        copy(1);
        while (m_at < m_command.size()) {
            const QChar c = m_command[m_at];
            if (c == u'"') {
                copy(1);
                return;
            }
            if (c == u'\\' && m_at + 1 < m_command.size()
                && QStringView(u"$`\"\\\n").contains(m_command[m_at + 1])) {
                if (m_command[m_at + 1] != u'\n')
                    m_word += m_command[m_at + 1];
                copy(2);
            } else if (!reference(true)) {
                m_word += c;
                copy(1);
            }
            if (!m_result.error.isEmpty())
                return;
        }
        fail(QStringLiteral("a double quote is not closed"));
    }

    // Expands the reference at the current character, if one starts there.
    bool reference(bool quoted)
    {
        const QChar c = m_command[m_at];
        qsizetype nameStart = 0;
        qsizetype length = 0;  // of the whole reference
        if (c == u'$' && m_at + 1 < m_command.size() && m_command[m_at + 1] == u'{') {
            nameStart = m_at + 2;
            const qsizetype name = nameLength(m_command, nameStart);
            // "${" must be followed by a name and "}": "${1}" or "${A" is an error, unlike a lone
            // "$" or "%".
            if (name == 0 || nameStart + name >= m_command.size() || m_command[nameStart + name] != u'}') {
                fail(QStringLiteral("\"${\" starts no reference"));
                return true;
            }
            // For ${HOME}: a name of 4, plus "${" and "}", gives 7.
            length = name + 3;
        } else if (c == u'$') {
            nameStart = m_at + 1;
            length = nameLength(m_command, nameStart);
            if (length == 0)
                return false;
            // For $HOME: 4 plus the "$" gives 5; a "$" before no name stays plain text.
            ++length;
        } else if (c == u'%') {
            nameStart = m_at + 1;
            const qsizetype name = nameLength(m_command, nameStart);
            if (name == 0 || nameStart + name >= m_command.size() || m_command[nameStart + name] != u'%')
                return false;
            // For %PATH%: 4 plus two "%" gives 6; a "%" without a closing one is plain text.
            length = name + 2;
        } else {
            return false;
        }
        const QString name = m_command.sliced(nameStart, nameLength(m_command, nameStart)).toString();
        // The name is measured again from nameStart, which is the same for each form; the value
        // goes into expanded as it is.
        const QString value = m_lookup(name);
        m_result.expanded += value;
        m_at += length;
        take(value, quoted);
        return true;
    }

    void take(const QString &value, bool quoted)
    {
        if (quoted) {
            m_word += value;
            return;
        }
        // Outside quotes the value splits at blanks: x$V with V set to " a b" ends the word "x",
        // makes the word "a", and leaves "b" open for what follows.
        for (QChar c : value) {
            if (isBlank(c)) {
                endWord();
            } else {
                m_word += c;
                m_wordStarted = true;
            }
        }
    }

    QStringView m_command;
    // Held by reference: the lookup must outlive the Splitter, as it does in splitCommandWords.
    const EnvironmentLookup &m_lookup;
    qsizetype m_at = 0;
    QString m_word;
    bool m_wordStarted = false;
    CommandWords m_result;
};

} // namespace

QString systemEnvironmentValue(const QString &name)
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

CommandWords splitCommandWords(QStringView command, const EnvironmentLookup &lookup)
{
    return Splitter(command, lookup).run();
}

} // namespace os
