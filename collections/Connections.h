#pragma once

#include "collections/Coollection.h"
#include "platform/os/Phonebook.h"

#include <QString>
#include <QStringView>
#include <QStringList>
#include <functional>

namespace collections {

// Whether a and b are equal when the letters A to Z are taken without regard to case; every
// other character, "Ä" and "ä" included, must match exactly.
bool equalIgnoringAsciiCase(QStringView a, QStringView b);

enum class ConnectionKind : quint8 {
    Phonebook = 0, // an entry of the remote-access phonebook
    Lan = 1,       // the local network, the item named "LAN"
    NotFound = 2,  // not in the phonebook at the last Refresh (or no Refresh yet)
};

// The remote-access service's progress report: message, state, error, extended error.
using ConnectionProgress = std::function<void(quint32, quint32, quint32, quint32)>;

// One way to reach the Internet. Only Name and the two reserved blocks are stored.
class TConnection : public TCoollectionItem {
public:
    explicit TConnection(os::Phonebook &phonebook) : m_phonebook(phonebook) {}
    // Hangs up the connection the item holds, if any.
    ~TConnection() override;

    void SaveToStream(StreamWriter &out) const override;
    void LoadFromStream(StreamReader &in) override;

    QString Name;
    ConnectionKind Kind = ConnectionKind::NotFound;
    quint32 Handle = 0;
    ConnectionProgress progress;
    Block8 reserved1{};
    Block8 reserved2{};

private:
    os::Phonebook &m_phonebook;
};

// The connection list: "LAN" and the phonebook's entries, stored in netconn.mfd (Header
// layout in the desktop client, Headerless in the proxy). Items are never removed; their
// order is the order in which they were first added.
class TConnections : public TCoollectionOf<TConnection> {
public:
    // Room, in phonebook entries, that each program offers the listing.
    static constexpr int ProxyPhonebookEntries = 255;
    static constexpr int DesktopPhonebookEntries = 256;

    static QString lanName() { return QStringLiteral("LAN"); }

    // The phonebook must outlive the list: its items hang up through it when destroyed.
    explicit TConnections(Layout layout, os::Phonebook &phonebook = os::systemPhonebook());

    // Brings the kinds up to date: every item but "LAN" becomes NotFound, a "LAN" item is
    // added when missing, then every entry the phonebook lists is found or appended and
    // becomes Phonebook. A listing that fails (service missing, more entries than
    // capacityEntries, any error) leaves no item of kind Phonebook.
    void Refresh(int capacityEntries);
    // The first item whose Name equals name, A to Z taken without regard to case; or nullptr.
    TConnection *FindByName(QStringView name) const;
    // The items' names, in list order.
    QStringList names() const;
    // Gives every item present the same progress callback.
    void SetProgressCallback(const ConnectionProgress &callback);

private:
    os::Phonebook &m_phonebook;
};

} // namespace collections
