#pragma once

#include "desktop/mail/RunListener.h"

#include <QString>

namespace os {
class MailClientSources;
}

namespace desktop {

struct ReceiveTexts;

// A run's side of its log: numbers the entries and reports them and their statuses to the
// listener.
class RunLog {
public:
    RunLog(RunListener &listener, const ReceiveTexts &texts) : m_listener(listener), m_texts(texts) {}

    // The log starts empty.
    void clear();
    // A new entry; returns its number.
    int add(const QString &text);
    void ok(int entry);
    // The done text as the entry's status.
    void done(int entry);
    // The error text as the entry's status, and why.
    void failed(int entry, const QString &detail);
    // Another status, and why.
    void mark(int entry, const QString &status, const QString &detail);

private:
    RunListener &m_listener;
    const ReceiveTexts &m_texts;
    int m_entries = 0;
};

// The check before every run that reaches a mail server: true, after telling the listener
// which mail client is running, when one is.
bool refusedForRunningMailClient(RunListener &listener, const ReceiveTexts &texts,
                                 const os::MailClientSources &mailClients);

// The end of a run that threw past its own steps (out of memory, say): the listener is told
// why, and that the run ended.
void reportRunFailure(RunListener &listener, const QString &reason);

} // namespace desktop
