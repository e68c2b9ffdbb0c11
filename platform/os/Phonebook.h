#pragma once

#include <QStringList>
#include <QtGlobal>

namespace os {

// Answers of the phonebook calls besides 0 (success) and the system's own error codes.
inline constexpr int PhonebookUnavailable = -1;
// The system's answer when the listing does not fit the room the caller offered.
inline constexpr int PhonebookBufferTooSmall = 603;

// The system's remote-access (dial-up) service: its default phonebook and its connections.
// Only the two calls the programs make are offered.
class Phonebook {
public:
    virtual ~Phonebook() = default;

    // Replaces names with the entry names of the default phonebook, in the system's order.
    // The caller offers room for capacityEntries entries; a phonebook holding more fails
    // with PhonebookBufferTooSmall and lists nothing. Answers 0 on success,
    // PhonebookUnavailable when the service is missing, otherwise the system's error code.
    virtual int listEntries(int capacityEntries, QStringList &names) = 0;
    // Hangs the connection up; answers like listEntries.
    virtual int hangUp(quint32 handle) = 0;
};

// The program-wide binding to the system's service, made on first use and kept until exit.
Phonebook &systemPhonebook();

} // namespace os
