#include "desktop/complaints/ErrorTemplate.h"

#include "platform/os/DurableFile.h"
#include "platform/os/WholeFile.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <stdexcept>

namespace complaints {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// A file's lines: cut at CR LF, LF or CR; a line end at the very end starts no new line.
QStringList fileLines(const QString &text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeDefaults(const QString &path)
{
    const QStringList lines = QStringList{QString()} + defaultErrorTemplateLines();
    QString error;
    if (!os::writeFileDurably(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), &error))
        fail(QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), error));
}

} // namespace

QStringList defaultErrorTemplateLines()
{
    return {
        QStringLiteral("From: Mail Delivery Subsystem <MAILER-DAEMON@%POP3>"),
        QStringLiteral("To: %SPAMER"),
        QStringLiteral("Subject: Returned mail: User unknown"),
        QString(),
        QString(),
        QStringLiteral("The original message was received at %DATETIME"),
        QString(),
        QStringLiteral("   ----- The following addresses had permanent fatal errors -----"),
        QStringLiteral("<%EMAIL>"),
        QString(),
        QStringLiteral("   ----- Transcript of session follows -----"),
        QStringLiteral("... while talking to %POP3:"),
        QStringLiteral(">>> RCPT To:<%EMAIL>"),
        QStringLiteral("<<< 550 <%EMAIL>... User unknown"),
        QStringLiteral("550 <%EMAIL>... User unknown"),
        QString(),
        QStringLiteral("--- Below this line is a copy of the message."),
        QString(),
        QStringLiteral("%MSG"),
    };
}

QString loadErrorTemplate(const QString &dataFolder)
{
    const QString path = QDir(dataFolder).filePath(QLatin1String(ErrorTemplateFileName));
    const os::WholeFile file = os::readWholeFile(path, MaxTemplateBytes);
    if (file.status == os::WholeFile::Status::Missing) {
        writeDefaults(path);
        return defaultErrorTemplateLines().join(LineEnd);
    }
    if (!file.read())
        fail(QStringLiteral("cannot read %1").arg(file.error(path)));
    return fileLines(QString::fromUtf8(file.bytes)).mid(1).join(LineEnd);
}

QString bareAddress(QStringView text)
{
    const qsizetype open = text.indexOf(u'<');
    QStringView address = open < 0 ? text : text.sliced(open + 1);
    const qsizetype close = address.indexOf(u'>');
    if (close >= 0)
        address = address.first(close);
    return address.trimmed().toString();
}

QString fillErrorTemplate(QStringView errorTemplate, const ErrorMessageValues &values)
{
    const QString email = values.login + QLatin1Char('@') + values.host;
    const std::pair<QString, QString> placeholders[] = {
        {QStringLiteral("%POP3"), values.host},
        {QStringLiteral("%SPAMER"), bareAddress(values.sender)},
        {QStringLiteral("%DATETIME"), values.dateText},
        {QStringLiteral("%EMAIL"), email},
        {QStringLiteral("%MSG"), values.messageText},
    };
    QString text = errorTemplate.toString();
    for (const auto &[placeholder, value] : placeholders)
        text.replace(placeholder, value, Qt::CaseInsensitive);
    return text;
}

FakeDeliveryFailure fakeDeliveryFailure(QStringView errorTemplate, const ErrorMessageValues &values)
{
    return {QStringLiteral("MAILER-DAEMON@") + values.host, bareAddress(values.sender),
            fillErrorTemplate(errorTemplate, values)};
}

QString dateText(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    const QLocale locale = QLocale::system();
    const QString day = locale.toString(date.date(), QLocale::ShortFormat);
    if (date.time() == QTime(0, 0))
        return day;
    return day + QLatin1Char(' ') + locale.toString(date.time(), QLocale::LongFormat);
}

} // namespace complaints
