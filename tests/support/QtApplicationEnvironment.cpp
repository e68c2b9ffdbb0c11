#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Linked into every widget test: widgets need a QApplication for the whole run; gtest_main gives no hook before the
// tests other than a global environment.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // the translators settle "language.ini" from the locale: English, whatever the machine
        qputenv("LC_ALL", "en_US.UTF-8");
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
    }

    void TearDown() override { m_application.reset(); }

private:
    int m_argc = 1;
    char m_programName[13] = "sorvex-tests";
    char *m_argv[2] = {m_programName, nullptr};
    std::unique_ptr<QApplication> m_application;
};

[[maybe_unused]] const ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
