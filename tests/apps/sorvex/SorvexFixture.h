/*
 * Gives each test a temporary folder with data, config and XDG data subfolders, and runs the
 * program built at SORVEX_EXE as a child process against them, returning its exit code and decoded
 * output. run adds --data-dir with the test's data folder. runBare passes the arguments as given
 * and controls the environment. runOk asserts success. programsFirst, when set before a call, puts
 * a folder at the head of PATH for that run.
 */
#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// Runs the built sorvex (SORVEX_EXE) on a data folder, a key file and XDG folders of the
// test's own.
namespace sorvextest {

struct Result {
    // -1 stays the value for a run that did not end normally, such as a crash.
    int exitCode = -1;
    QString out;
    QString err;
};

// Lets assertions print a whole Result with << r when they fail.
inline std::ostream &operator<<(std::ostream &os, const Result &r)
{
    return os << "exit " << r.exitCode << "\nstdout: " << r.out.toStdString() << "\nstderr: " << r.err.toStdString();
}

class SorvexProgramTest : public ::testing::Test {
protected:
    QString dataDir() const { return temp.filePath(QStringLiteral("data")); }
    QString configDir() const { return temp.filePath(QStringLiteral("config")); }
    QString xdgDataHome() const { return temp.filePath(QStringLiteral("xdg-data")); }

    Result run(const QStringList &arguments, const QByteArray &input = {}) const
    {
        return runBare(QStringList{QStringLiteral("--data-dir"), dataDir()} + arguments, input);
    }

    // unset: environment variables the program runs without
    Result runBare(const QStringList &arguments, const QByteArray &input = {}, const QStringList &unset = {}) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : unset)
            env.remove(name);
        // Redirecting XDG_CONFIG_HOME keeps the key file under configDir()/sorvex instead of the
        // user's own config.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        env.insert(QStringLiteral("XDG_DATA_HOME"), xdgDataHome());
        if (!programsFirst.isEmpty())
            env.insert(QStringLiteral("PATH"), programsFirst + u':' + env.value(QStringLiteral("PATH")));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SORVEX_EXE), arguments);
        // All input is written at once and stdin is then closed, so the program's reads see the
        // end of input.
        process.write(input);
        process.closeWriteChannel();
        // Waits up to 60000 ms, that is 60 s.
        process.waitForFinished(60000);
        // An exit that is not normal gives -1 instead of the exit code.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    void runOk(const QStringList &arguments, const QByteArray &input = {}) const
    {
        const Result r = run(arguments, input);
        ASSERT_EQ(r.exitCode, 0) << r;
    }

    // Created with each fixture, so every test starts from an empty set of folders.
    QTemporaryDir temp;
    // A folder whose programs the program finds before the system's (empty: none).
    QString programsFirst;
};

} // namespace sorvextest
