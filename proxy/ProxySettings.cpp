/*
 * Reads and writes the proxy's INI settings file in the data folder. Every numeric key is
 * described by a table of section, key, member pointer and allowed range, so load() treats each
 * one alike. A missing key keeps its default, and a base-10 value inside the range is stored;
 * anything else keeps the default and adds a warning. Interface must parse as an IP address, while
 * the certificate and key paths are taken as written. save() writes back only the four values the
 * options dialog edits.
 */
#include "proxy/ProxySettings.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QHostAddress>

namespace proxy {

namespace {

// NumberSetting holds references to these names, so they are defined before the table and live as
// long as it does.
const QString Pop3 = QStringLiteral("POP3");
const QString MultiPop = QStringLiteral("MultiPOP");
const QString Smtp = QStringLiteral("SMTP");
const QString Logs = QStringLiteral("Logs");

// One number of the file with the values it may take. The bounds keep every use sound:
// seconds are multiplied by 1000 into an int, a port fits 16 bits, the log stays below
// the 4 GiB its index can address.
struct NumberSetting {
    const QString &section;
    const char *key;
    // A pointer to the ProxySettings member to fill, so one loop can write any of the numbers.
    int ProxySettings::*field;
    int lowest;
    int highest;
};

// For example, Interval allows 0 to 10080 minutes (one week), and AnswerDeadline's maximum of
// 86400 s is 86,400,000 ms once multiplied.
const NumberSetting NumberSettings[] = {
    {Pop3, "Port", &ProxySettings::port, 1, 65535},
    {MultiPop, "Interval", &ProxySettings::intervalMinutes, 0, 7 * 24 * 60},
    {Smtp, "Process Queue", &ProxySettings::processQueue, 0, 1000000},
    {Pop3, "IdleTimeout", &ProxySettings::idleTimeoutSeconds, 10, 24 * 60 * 60},
    {Pop3, "MaxLineLength", &ProxySettings::maxLineBytes, 64, 64 * 1024},
    {Pop3, "MaxConnections", &ProxySettings::maxConnections, 1, 1024},
    {Pop3, "LockTimeout", &ProxySettings::lockWaitSeconds, 0, 60 * 60},
    {Pop3, "RequireTLS", &ProxySettings::requireTls, 0, 1},
    {MultiPop, "Timeout", &ProxySettings::remoteTimeoutSeconds, 1, 60 * 60},
    {MultiPop, "Concurrent", &ProxySettings::concurrentEntries, 1, 16},
    {MultiPop, "EntryDeadline", &ProxySettings::entryDeadlineSeconds, 1, 24 * 60 * 60},
    {MultiPop, "OpenSpoolFiles", &ProxySettings::openSpoolFiles, 1, 1000},
    {MultiPop, "GreetingTimeout", &ProxySettings::greetingTimeoutSeconds, 1, 10 * 60},
    {MultiPop, "AnswerDeadline", &ProxySettings::answerDeadlineSeconds, 10, 24 * 60 * 60},
    {Logs, "MaxSizeMB", &ProxySettings::logMaxSizeMB, 1, 4000},
    {Logs, "KeptFiles", &ProxySettings::logKeptFiles, 0, 99},
};

QString settingsPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QString::fromLatin1(ProxySettings::FileName));
}

QString keyName(const QString &section, const QString &key)
{
    return QStringLiteral("[%1] %2").arg(section, key);
}

} // namespace

ProxySettings ProxySettings::load(const QString &dataDir, QStringList *warnings)
{
    const IniFile ini(settingsPath(dataDir));
    ProxySettings s;
    const auto warn = [&](const QString &text) {
        if (warnings)
            warnings->append(QStringLiteral("%1: %2").arg(QString::fromLatin1(FileName), text));
    };
    for (const NumberSetting &setting : NumberSettings) {
        const QString key = QString::fromLatin1(setting.key);
        if (!ini.contains(setting.section, key))
            continue;
        const QString text = ini.value(setting.section, key);
        bool isNumber = false;
        // Base 10 only, so text such as 0x10 fails. Port=70000 parses but is above 65535, so the
        // default stays and the warning gives the range 1 to 65535.
        const int value = text.toInt(&isNumber, 10);
        if (isNumber && value >= setting.lowest && value <= setting.highest) {
            s.*setting.field = value;
            continue;
        }
        // s is freshly built, so s.*setting.field here is still the default that will be used.
        warn(QStringLiteral("%1=%2 is not a number from %3 to %4; %5 is used")
                 .arg(keyName(setting.section, key), text)
                 .arg(setting.lowest)
                 .arg(setting.highest)
                 .arg(s.*setting.field));
    }
    const QString interfaceKey = QStringLiteral("Interface");
    if (ini.contains(Pop3, interfaceKey)) {
        const QString text = ini.value(Pop3, interfaceKey);
        // QHostAddress does not resolve host names, so Interface=localhost is rejected and keeps
        // 127.0.0.1.
        if (QHostAddress(text).isNull())
            warn(QStringLiteral("%1=%2 is not an IP address; %3 is used")
                     .arg(keyName(Pop3, interfaceKey), text, s.interface));
        else
            s.interface = text;
    }
    // Taken unchecked; the runtime's TLS loading decides whether the pair can be used.
    s.certificateFile = ini.value(Pop3, QStringLiteral("CertificateFile"));
    s.keyFile = ini.value(Pop3, QStringLiteral("KeyFile"));
    return s;
}

void ProxySettings::save(const QString &dataDir) const
{
    IniFile ini(settingsPath(dataDir));
    ini.setValue(Pop3, QStringLiteral("Interface"), interface);
    ini.setValue(Pop3, QStringLiteral("Port"), port);
    ini.setValue(MultiPop, QStringLiteral("Interval"), intervalMinutes);
    ini.setValue(Smtp, QStringLiteral("Process Queue"), processQueue);
    ini.save();
}

} // namespace proxy
