#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The mail clients installed on this computer and whether one of them is running. Desktop
// operations that reach a mail server refuse to run beside a running mail client, which
// would fetch (and delete) the same mail.
namespace os {

// Where the mail clients and the running programs are found; tests give their own.
class MailClientSources {
public:
    virtual ~MailClientSources() = default;
    // Folders of desktop entries, the one that wins first: an entry hides the entries of
    // the same file name in the folders after it.
    virtual QStringList applicationFolders() const = 0;
    // The file names (without folder) of the programs running now.
    virtual QStringList runningPrograms() const = 0;
};

// This computer's: the XDG data folders' "applications" and the processes of /proc.
class SystemMailClientSources final : public MailClientSources {
public:
    QStringList applicationFolders() const override;
    QStringList runningPrograms() const override;
};

const MailClientSources &systemMailClientSources();

struct MailClient {
    QString name;
    // Its Exec without field codes; empty when it has none.
    QString command;
    friend bool operator==(const MailClient &, const MailClient &) = default;
};

// The installed mail clients (desktop entries that isMailClient accepts, whose TryExec, when
// they have one, is an installed program), by name ignoring case.
QList<MailClient> installedMailClients(const MailClientSources &sources = systemMailClientSources());

// Each installed mail client as its name, " [", its command and "]"; a bare name for one
// without a command.
QStringList ListMailClients(const MailClientSources &sources = systemMailClientSources());

// The name of the first installed mail client whose program (the base name of its command's
// first word) is running, compared ignoring case; none when no mail client runs. The caller
// tells the user to close it.
std::optional<QString> CheckMailClientClosed(const MailClientSources &sources = systemMailClientSources());

// The "applications" folders of the XDG base directories, given the variables'
// values: XDG_DATA_HOME (default HOME/.local/share), then each folder of XDG_DATA_DIRS
// (default /usr/local/share:/usr/share). Relative folders are left out: the XDG rules
// call them invalid.
QStringList xdgApplicationFolders(const QString &dataHome, const QString &dataDirs, const QString &home);

} // namespace os
