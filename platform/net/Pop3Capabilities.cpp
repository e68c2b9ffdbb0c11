/*
 * Turns the lines of a CAPA answer into upper-cased tags with their arguments and answers lookups
 * on them. fromLines builds the list once, and every query goes through find, which returns the
 * first entry with the tag.
 */
#include "platform/net/Pop3Capabilities.h"

namespace net {

namespace {

// A capability line the server could not mean (a tag is a short keyword) is left out
// rather than trusted.
constexpr qsizetype MaxTagBytes = 64;

QList<QByteArray> blankSeparated(QByteArrayView line)
{
    QList<QByteArray> words;
    // simplified turns runs of whitespace into one blank and trims both ends, so "SASL  PLAIN\t"
    // gives the two words SASL and PLAIN.
    for (const QByteArray &word : line.toByteArray().simplified().split(' ')) {
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

} // namespace

Pop3Capabilities Pop3Capabilities::fromLines(const QList<QByteArray> &lines)
{
    Pop3Capabilities capabilities;
    for (const QByteArray &line : lines) {
        QList<QByteArray> words = blankSeparated(line);
        // A blank line or an overlong first word is skipped; a repeated tag becomes a second entry
        // that find never reaches.
        if (words.isEmpty() || words.first().size() > MaxTagBytes)
            continue;
        Entry entry{words.takeFirst().toUpper(), std::move(words)};
        capabilities.m_entries.append(std::move(entry));
    }
    return capabilities;
}

const Pop3Capabilities::Entry *Pop3Capabilities::find(QByteArrayView tag) const
{
    const QByteArray wanted = tag.toByteArray().toUpper();
    for (const Entry &entry : m_entries) {
        if (entry.tag == wanted)
            return &entry;
    }
    return nullptr;
}

bool Pop3Capabilities::has(QByteArrayView tag) const
{
    return find(tag) != nullptr;
}

QList<QByteArray> Pop3Capabilities::arguments(QByteArrayView tag) const
{
    const Entry *entry = find(tag);
    return entry ? entry->arguments : QList<QByteArray>{};
}

bool Pop3Capabilities::saslMechanism(QByteArrayView mechanism) const
{
    return hasArgument("SASL", mechanism);
}

bool Pop3Capabilities::hasArgument(QByteArrayView tag, QByteArrayView argument) const
{
    // Arguments keep the server's case, so both sides are upper-cased: asking for "plain" matches
    // an offered "Plain".
    const QByteArray wanted = argument.toByteArray().toUpper();
    for (const QByteArray &offered : arguments(tag)) {
        if (offered.toUpper() == wanted)
            return true;
    }
    return false;
}

} // namespace net
