#pragma once

#include "i18n/Language.h"

#include "platform/ini/IniFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace i18n {
inline void PrintTo(TLanguage language, std::ostream *out)
{
    *out << languageName(language).toStdString();
}
} // namespace i18n

namespace i18ntest {

// Sets the locale variables for the life of the guard and restores them afterwards, so
// that a test decides which language the system has.
class LocaleGuard {
public:
    explicit LocaleGuard(const QByteArray &lcAll, const QByteArray &lcMessages = {},
                         const QByteArray &lang = {})
    {
        const std::array<QByteArray, 3> values{lcAll, lcMessages, lang};
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (qEnvironmentVariableIsSet(names[i]))
                m_saved[i] = qgetenv(names[i]);
            qputenv(names[i], values[i]);
        }
    }
    ~LocaleGuard()
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (m_saved[i])
                qputenv(names[i], *m_saved[i]);
            else
                qunsetenv(names[i]);
        }
    }
    LocaleGuard(const LocaleGuard &) = delete;
    LocaleGuard &operator=(const LocaleGuard &) = delete;

private:
    static constexpr std::array<const char *, 3> names{"LC_ALL", "LC_MESSAGES", "LANG"};
    std::array<std::optional<QByteArray>, 3> m_saved;
};

// A throw-away data folder on a French system, so that the system's language is told
// apart from the English a translator starts with.
class DataFolderTest : public ::testing::Test {
protected:
    QString dataFolder() const { return m_dir.path(); }
    QString pathOf(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
        file.write(bytes);
    }

    // The language "language.ini" holds now, as the other program would read it.
    QString storedLanguage() const
    {
        return IniFile(pathOf(QStringLiteral("language.ini")))
            .value(QStringLiteral("Config"), QStringLiteral("Language"), QStringLiteral("<none>"));
    }

    void storeLanguage(const QByteArray &name) const
    {
        writeFile(QStringLiteral("language.ini"), "[Config]\nLanguage=" + name + "\n");
    }

private:
    QTemporaryDir m_dir;
    LocaleGuard m_locale{"fr_FR.UTF-8"};
};

} // namespace i18ntest
