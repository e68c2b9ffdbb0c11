#pragma once

#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

// A listener of a desktop run (Listener: ReceiveListener or ProcessListener) that writes
// down every report as one line, in order: "+ text" for a new log entry, "= text status"
// when its status comes (the entry's text, so that expectations need no entry numbers).
// The detail of every failed entry is kept as well. The runs' own recorders add their
// reports with note().
namespace runtest {

template <class Listener>
class RecordingRunListener : public Listener {
public:
    void mailClientRunning(const QString &caption, const QString &text) override
    {
        note(QStringLiteral("client running: %1: %2").arg(caption, text));
    }
    void runStarted() override { note(QStringLiteral("started")); }
    void logCleared() override
    {
        entries.clear();
        note(QStringLiteral("log cleared"));
    }
    void logEntry(int entry, const QString &text) override
    {
        EXPECT_EQ(entry, entries.size()) << "entries are numbered in order";
        entries.append(text);
        note(QStringLiteral("+ ") + text);
    }
    void entryStatus(int entry, const QString &status, const QString &detail) override
    {
        ASSERT_GE(entry, 0);
        ASSERT_LT(entry, entries.size());
        if (!detail.isEmpty())
            details.insert(entries.at(entry), detail);
        note(QStringLiteral("= %1 %2").arg(entries.at(entry), status));
    }
    void runFailed(const QString &reason) override { note(QStringLiteral("failed: ") + reason); }
    void runEnded() override { note(QStringLiteral("ended")); }

    // The reports from the first one that equals `first`, all of them when none does.
    QStringList from(const QString &first) const
    {
        const qsizetype at = reports.indexOf(first);
        return at < 0 ? reports : reports.mid(at);
    }

    QStringList reports;
    QStringList entries;
    QMap<QString, QString> details; // entry text -> why it failed (the last such entry)
    // Called after every report (a test presses "Stop" here).
    std::function<void(const QString &report)> onReport;

protected:
    void note(const QString &report)
    {
        reports.append(report);
        if (onReport)
            onReport(report);
    }
};

} // namespace runtest
