#include "platform/os/Phonebook.h"

namespace os {

namespace {

// Linux has no remote-access phonebook: dial-up is set up outside any program (NetworkManager,
// pppd) and offers no list of named entries nor connection handles to hang up. So the service
// answers exactly as a Windows machine without its remote-access library does, and the
// programs fall back to what they do there: the connection list keeps "LAN" and the entries
// of its file. A Windows port binds the remote-access library here.
class MissingPhonebook final : public Phonebook {
public:
    int listEntries(int, QStringList &names) override
    {
        names.clear();
        return PhonebookUnavailable;
    }
    int hangUp(quint32) override { return PhonebookUnavailable; }
};

} // namespace

Phonebook &systemPhonebook()
{
    static MissingPhonebook phonebook;
    return phonebook;
}

} // namespace os
