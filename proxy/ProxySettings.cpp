#include "proxy/ProxySettings.h"

#include "platform/ini/IniFile.h"

#include <QDir>

namespace proxy {

namespace {

const QString Pop3 = QStringLiteral("POP3");
const QString MultiPop = QStringLiteral("MultiPOP");
const QString Smtp = QStringLiteral("SMTP");

QString settingsPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QString::fromLatin1(ProxySettings::FileName));
}

} // namespace

ProxySettings ProxySettings::load(const QString &dataDir)
{
    const IniFile ini(settingsPath(dataDir));
    ProxySettings s;
    s.interface = ini.value(Pop3, QStringLiteral("Interface"), s.interface);
    s.port = ini.intValue(Pop3, QStringLiteral("Port"), s.port);
    s.intervalMinutes = ini.intValue(MultiPop, QStringLiteral("Interval"), s.intervalMinutes);
    s.processQueue = ini.intValue(Smtp, QStringLiteral("Process Queue"), s.processQueue);
    s.idleTimeoutSeconds = ini.intValue(Pop3, QStringLiteral("IdleTimeout"), s.idleTimeoutSeconds);
    s.maxLineBytes = ini.intValue(Pop3, QStringLiteral("MaxLineLength"), s.maxLineBytes);
    s.maxConnections = ini.intValue(Pop3, QStringLiteral("MaxConnections"), s.maxConnections);
    s.lockWaitSeconds = ini.intValue(Pop3, QStringLiteral("LockTimeout"), s.lockWaitSeconds);
    s.remoteTimeoutSeconds = ini.intValue(MultiPop, QStringLiteral("Timeout"), s.remoteTimeoutSeconds);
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
