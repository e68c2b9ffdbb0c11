/*
 * Keeps the connection list in step with the phonebook and finds items by name. Refresh first
 * marks every item but "LAN" NotFound and makes sure a "LAN" item exists. It then lists up to
 * capacityEntries phonebook names, finding or appending an item for each and marking it Phonebook.
 * The phonebook given at construction is used for that listing, and each item holds a reference to
 * it for hanging up when destroyed. Every name match uses equalIgnoringAsciiCase, so "lan" and
 * "LAN" find the same item.
 */
#include "collections/Connections.h"

#include <algorithm>

namespace collections {

namespace {

char16_t foldAsciiLetter(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

} // namespace

bool equalIgnoringAsciiCase(QStringView a, QStringView b)
{
    // The four-iterator std::equal returns false when the lengths differ, so "LAN" and "LANX" are
    // unequal without a separate length check.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](QChar x, QChar y) {
        return foldAsciiLetter(x.unicode()) == foldAsciiLetter(y.unicode());
    });
}

TConnection::~TConnection()
{
    if (Handle != 0)
        m_phonebook.hangUp(Handle);
}

void TConnection::SaveToStream(StreamWriter &out) const
{
    out.writeString(Name);
    out.writeBlock8(reserved1);
    out.writeBlock8(reserved2);
}

void TConnection::LoadFromStream(StreamReader &in)
{
    Name = in.readString();
    reserved1 = in.readBlock8();
    reserved2 = in.readBlock8();
}

TConnections::TConnections(Layout layout, os::Phonebook &phonebook)
    : TCoollectionOf<TConnection>(layout, [&phonebook] { return std::make_unique<TConnection>(phonebook); }),
      m_phonebook(phonebook)
{
}

void TConnections::Refresh(int capacityEntries)
{
    for (int i = 0; i < Count(); ++i) {
        if (!equalIgnoringAsciiCase(Items(i)->Name, lanName()))
            Items(i)->Kind = ConnectionKind::NotFound;
    }
    TConnection *lan = FindByName(lanName());
    if (!lan) {
        lan = Add();
        lan->Name = lanName();
    }
    lan->Kind = ConnectionKind::Lan;

    QStringList names;
    if (m_phonebook.listEntries(capacityEntries, names) != 0)
        return;
    // Takes only the first capacityEntries names even if the listing returned more; the clamp
    // keeps the count within 0 and the list size.
    for (const QString &name : names.first(std::clamp<qsizetype>(capacityEntries, 0, names.size()))) {
        TConnection *item = FindByName(name);
        if (!item) {
            item = Add();
            item->Name = name;
        }
        item->Kind = ConnectionKind::Phonebook;
    }
}

TConnection *TConnections::FindByName(QStringView name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (equalIgnoringAsciiCase(Items(i)->Name, name))
            return Items(i);
    }
    return nullptr;
}

QStringList TConnections::names() const
{
    QStringList names;
    for (int i = 0; i < Count(); ++i)
        names.append(Items(i)->Name);
    return names;
}

void TConnections::SetProgressCallback(const ConnectionProgress &callback)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->progress = callback;
}

} // namespace collections
