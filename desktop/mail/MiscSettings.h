#pragma once

#include "platform/net/LineTransport.h"

#include <QString>
#include <QStringList>

namespace desktop {

// The desktop's settings file "misc.ini" in the data folder.
//
//   [timer]    minuts, hours, enable: the automatic runs (the settings dialog writes them)
//   [webmail]  domain: the mail domain that web-mail ("AOL") accounts get as their host
//   [network]  GreetingTimeout, AnswerDeadline: seconds a mail server may take over its
//              greeting, and over one answer in all (however steadily its bytes come)
struct MiscSettings {
    static constexpr const char *FileName = "misc.ini";

    // The period's spinners: minutes 15 to 55 in steps of 5, hours 0 to 23.
    static constexpr int LowestMinutes = 15;
    static constexpr int HighestMinutes = 55;
    static constexpr int MinutesStep = 5;
    static constexpr int LowestHours = 0;
    static constexpr int HighestHours = 23;

    int minutes = LowestMinutes; // "minuts", "05" when missing, which the clamping makes 15
    int hours = 0;
    bool enabled = false;
    QString webMailDomain = QStringLiteral("aol.com");
    int greetingTimeoutSeconds = net::ConnectionSettings::DefaultGreetingTimeoutMsecs / 1000;
    int answerDeadlineSeconds = net::ConnectionSettings::DefaultAnswerDeadlineMsecs / 1000;

    // The ranges of the [network] keys; a value outside keeps the default with a warning.
    static constexpr int LowestGreetingTimeoutSeconds = 1;
    static constexpr int HighestGreetingTimeoutSeconds = 600;
    static constexpr int LowestAnswerDeadlineSeconds = 10;
    static constexpr int HighestAnswerDeadlineSeconds = 24 * 60 * 60;

    qint64 timerPeriodMs() const;

    // A stored number outside a spinner's range is brought to the nearest bound, one between
    // two steps to the nearest step, as the spinners would show it.
    static int clampMinutes(int minutes);
    static int clampHours(int hours);

    // Reads the file of the data folder; a missing file or key gives the default. A value
    // that is no number (no yes/no for "enable", no host name for "domain", a [network]
    // number outside its range) keeps its default and adds a warning naming the file, the
    // key and the value to `warnings`.
    static MiscSettings load(const QString &dataDir, QStringList *warnings = nullptr);
    // Writes the timer keys, keeping everything else in the file. Throws std::runtime_error.
    void saveTimer(const QString &dataDir) const;
};

} // namespace desktop
