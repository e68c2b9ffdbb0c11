/*
 * Reads and writes misc.ini in the data folder. load starts from the defaults and replaces a value
 * only when the file's text is valid; otherwise it keeps the default and records a warning. Timer
 * numbers are clamped to the spinners' ranges, [network] seconds must lie inside their ranges, and
 * the web-mail domain must match a host-name pattern. saveTimer rewrites only the three timer
 * keys.
 */
#include "desktop/mail/MiscSettings.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace desktop {

namespace {

const QString Timer = QStringLiteral("timer");
const QString WebMail = QStringLiteral("webmail");
// The file's key is spelled "minuts"; existing files are read under this exact name.
const QString MinutesKey = QStringLiteral("minuts");
const QString HoursKey = QStringLiteral("hours");
const QString EnableKey = QStringLiteral("enable");
const QString DomainKey = QStringLiteral("domain");
const QString Network = QStringLiteral("network");
const QString GreetingTimeoutKey = QStringLiteral("GreetingTimeout");
const QString AnswerDeadlineKey = QStringLiteral("AnswerDeadline");
// Two-digit texts as saveTimer writes them; "05" clamps to 15 when loaded.
const QString DefaultMinutesText = QStringLiteral("05");
const QString DefaultHoursText = QStringLiteral("00");

constexpr qint64 MinuteMs = 60000;
constexpr qint64 HourMs = 3600000;
// The size of an account's host field.
constexpr int HostChars = 50;

QString settingsPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QString::fromLatin1(MiscSettings::FileName));
}

bool isHostName(const QString &text)
{
    // Dot-separated labels of letters, digits and inner hyphens: no empty label and no hyphen at a
    // label's start or end, so "a..b" and "-a.com" fail.
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?"
                                                        "(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return text.size() <= HostChars && host.match(text).hasMatch();
}

} // namespace

qint64 MiscSettings::timerPeriodMs() const
{
    // Example: 20 minutes and 1 hour give 1,200,000 + 3,600,000 = 4,800,000 ms; the multiplication
    // is done in qint64.
    return minutes * MinuteMs + hours * HourMs;
}

int MiscSettings::clampMinutes(int minutes)
{
    // Clamps first, then rounds to the nearest multiple of 5, halves up: 17 gives (17+2)/5 = 3, so
    // 15; 18 gives 20/5 = 4, so 20; 3 becomes 15 and 99 becomes 55.
    const int nearestStep = (std::clamp(minutes, LowestMinutes, HighestMinutes) + MinutesStep / 2) / MinutesStep;
    return nearestStep * MinutesStep;
}

int MiscSettings::clampHours(int hours)
{
    return std::clamp(hours, LowestHours, HighestHours);
}

MiscSettings MiscSettings::load(const QString &dataDir, QStringList *warnings)
{
    const IniFile ini(settingsPath(dataDir));
    MiscSettings s;
    const auto warn = [&](const QString &section, const QString &key, const QString &value, const QString &used) {
        if (warnings)
            warnings->append(QStringLiteral("%1: [%2] %3=%4 is not valid; %5 is used")
                                 .arg(QString::fromLatin1(FileName), section, key, value, used));
    };
    const auto number = [&](const QString &key, const QString &defaultText, int (*clamp)(int)) {
        const QString text = ini.value(Timer, key, defaultText);
        bool isNumber = false;
        // Any number is clamped silently; only a text that is no number warns, naming the clamped
        // default as the value used.
        const int value = text.toInt(&isNumber, 10);
        if (isNumber)
            return clamp(value);
        const int fallback = clamp(defaultText.toInt());
        warn(Timer, key, text, QString::number(fallback));
        return fallback;
    };
    s.minutes = number(MinutesKey, DefaultMinutesText, clampMinutes);
    s.hours = number(HoursKey, DefaultHoursText, clampHours);

    // Without the key, enabled keeps false and no warning is added.
    if (ini.contains(Timer, EnableKey)) {
        // A yes or no reads the same whatever the default; anything else gives the default.
        const bool on = ini.boolValue(Timer, EnableKey, true);
        if (on == ini.boolValue(Timer, EnableKey, false))
            s.enabled = on;
        else
            warn(Timer, EnableKey, ini.value(Timer, EnableKey), QStringLiteral("0"));
    }

    // A missing key yields the default itself, which passes the host check.
    const QString domain = ini.value(WebMail, DomainKey, s.webMailDomain);
    if (isHostName(domain))
        s.webMailDomain = domain;
    else
        warn(WebMail, DomainKey, domain, s.webMailDomain);

    const auto seconds = [&](const QString &key, int lowest, int highest, int *field) {
        // A missing key keeps the default silently; a value that is no number or lies outside
        // [lowest, highest] keeps it with a warning, e.g. AnswerDeadline=5 is below 10.
        if (!ini.contains(Network, key))
            return;
        const QString text = ini.value(Network, key);
        bool isNumber = false;
        const int value = text.toInt(&isNumber, 10);
        if (isNumber && value >= lowest && value <= highest)
            *field = value;
        else
            warn(Network, key, text, QString::number(*field));
    };
    seconds(GreetingTimeoutKey, LowestGreetingTimeoutSeconds, HighestGreetingTimeoutSeconds, &s.greetingTimeoutSeconds);
    seconds(AnswerDeadlineKey, LowestAnswerDeadlineSeconds, HighestAnswerDeadlineSeconds, &s.answerDeadlineSeconds);
    return s;
}

void MiscSettings::saveTimer(const QString &dataDir) const
{
    IniFile ini(settingsPath(dataDir));
    // Zero-padded to two digits: hours 3 is written "03".
    ini.setValue(Timer, MinutesKey, QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')));
    ini.setValue(Timer, HoursKey, QStringLiteral("%1").arg(hours, 2, 10, QLatin1Char('0')));
    ini.setValue(Timer, EnableKey, enabled);
    ini.save();
}

} // namespace desktop
