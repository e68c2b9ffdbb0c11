#include "proxy/ui/MailBoxProposal.h"

namespace proxy {

QString proposedMailBoxName(const QString &fullName)
{
    if (fullName.isEmpty())
        return {};
    // a character outside the basic plane is two code units; never split it
    const qsizetype firstLength = fullName.front().isHighSurrogate() && fullName.size() > 1 ? 2 : 1;
    const qsizetype lastBlank = fullName.lastIndexOf(u' ');
    const QString afterBlank = lastBlank < 0 ? QString() : fullName.mid(lastBlank + 1);
    return fullName.left(firstLength) + afterBlank;
}

} // namespace proxy
