#include "UiTestSupport.h"

#include "platform/ini/IniFile.h"
#include "proxy/ProxyRuntime.h"
#include "proxy/ui/OptionsForm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace proxy::uitest {

namespace {

// A loopback port the options dialog can take (it offers 1 to 32767, below the range the
// system hands out for port 0); free a moment ago.
quint16 freePortInDialogRange()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(20000, 32768));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    throw std::runtime_error("no free loopback port between 20000 and 32767");
}

// The first line a server on the port sends; empty when nothing listens there.
QByteArray greetingOn(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    while (!socket.canReadLine() && socket.waitForReadyRead(3000)) {
    }
    return socket.readLine().trimmed();
}

class OptionsFormTest : public DataFolderFixture {
protected:
    void SetUp() override
    {
        DataFolderFixture::SetUp();
        startPort = freePortInDialogRange();
        writeFile(path(QStringLiteral("vazudid.ini")),
                  "[POP3]\r\nInterface=127.0.0.1\r\nPort=" + QByteArray::number(startPort)
                      + "\r\n[MultiPOP]\r\nInterval=7\r\n[SMTP]\r\nProcess Queue=9\r\n");
        runtime = std::make_unique<ProxyRuntime>(dataFolder());
        runtime->start();
        form = std::make_unique<TfrmOptions>(*runtime, dataFolder(), nullptr);
        form->show();
    }

    void TearDown() override
    {
        form.reset();
        runtime.reset();
        DataFolderFixture::TearDown();
    }

    IniFile settingsFile() const { return IniFile(path(QStringLiteral("vazudid.ini"))); }

    quint16 startPort = 0;
    std::unique_ptr<ProxyRuntime> runtime;
    std::unique_ptr<TfrmOptions> form;
};

TEST_F(OptionsFormTest, ShowsTheSettingsFile)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Options setup"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "edtInterface")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(child<QSpinBox>(form.get(), "sePort")->value(), startPort);
    EXPECT_EQ(child<QSpinBox>(form.get(), "seInterval")->value(), 7);
    const struct {
        const char *name;
        int minimum;
        int maximum;
    } ranges[] = {{"sePort", 1, 32767}, {"seInterval", 0, 100}};
    for (const auto &range : ranges) {
        EXPECT_EQ(child<QSpinBox>(form.get(), range.name)->minimum(), range.minimum) << range.name;
        EXPECT_EQ(child<QSpinBox>(form.get(), range.name)->maximum(), range.maximum) << range.name;
    }
}

TEST_F(OptionsFormTest, OkWritesTheValuesBackAndRebindsTheServer)
{
    ASSERT_TRUE(greetingOn(startPort).startsWith("+OK Postwick"));
    const quint16 newPort = freePortInDialogRange();
    child<QSpinBox>(form.get(), "sePort")->setValue(newPort);
    child<QSpinBox>(form.get(), "seInterval")->setValue(3);

    QTest::mouseClick(child<QPushButton>(form.get(), "btnOk"), Qt::LeftButton);

    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.shown().isEmpty());
    const IniFile ini = settingsFile();
    EXPECT_EQ(ini.value(QStringLiteral("POP3"), QStringLiteral("Interface")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ini.intValue(QStringLiteral("POP3"), QStringLiteral("Port"), 0), newPort);
    EXPECT_EQ(ini.intValue(QStringLiteral("MultiPOP"), QStringLiteral("Interval"), 0), 3);
    EXPECT_EQ(ini.intValue(QStringLiteral("SMTP"), QStringLiteral("Process Queue"), 0), 9);
    EXPECT_EQ(runtime->collector()->interval(), 3);
    EXPECT_TRUE(greetingOn(newPort).startsWith("+OK Postwick"));
    EXPECT_TRUE(greetingOn(startPort).isEmpty()) << "the old binding still listens";
}

TEST_F(OptionsFormTest, CancelChangesNothing)
{
    child<QSpinBox>(form.get(), "sePort")->setValue(freePortInDialogRange());
    child<QSpinBox>(form.get(), "seInterval")->setValue(0);
    QTest::mouseClick(child<QPushButton>(form.get(), "btnCancel"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(settingsFile().intValue(QStringLiteral("POP3"), QStringLiteral("Port"), 0), startPort);
    EXPECT_EQ(runtime->collector()->interval(), 7);
    EXPECT_TRUE(greetingOn(startPort).startsWith("+OK Postwick"));
}

TEST_F(OptionsFormTest, APortInUseIsReportedWithAddressAndPortAndTheValuesStaySaved)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, freePortInDialogRange()));
    child<QSpinBox>(form.get(), "sePort")->setValue(occupant.serverPort());
    child<QSpinBox>(form.get(), "seInterval")->setValue(2);

    QTest::mouseClick(child<QPushButton>(form.get(), "btnOk"), Qt::LeftButton);

    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    const ui::ShownDialog shown = dialogs.shownMessages().first();
    EXPECT_EQ(shown.icon, ui::MessageIcon::Error);
    EXPECT_TRUE(shown.text.contains(QStringLiteral("127.0.0.1:%1").arg(occupant.serverPort()))) << shown.text.toStdString();
    EXPECT_EQ(settingsFile().intValue(QStringLiteral("POP3"), QStringLiteral("Port"), 0), occupant.serverPort());
    EXPECT_EQ(runtime->collector()->interval(), 2);
}

TEST_F(OptionsFormTest, ChoosingALanguageSwitchesAtOnceEvenWhenCancelled)
{
    QFile::copy(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"), path(QStringLiteral("German.lng")));
    writeFile(path(QStringLiteral("french.lng")), "[French]\r\n");
    writeFile(path(QStringLiteral("Notalanguage.lng")), "[Notalanguage]\r\n");
    form->loadSettings();
    auto *languages = child<QComboBox>(form.get(), "cbLanguage");
    QStringList offered;
    for (int i = 0; i < languages->count(); ++i)
        offered.append(languages->itemText(i));
    // English is built in and has no file, but it is always offered
    EXPECT_EQ(offered, (QStringList{"English", "French", "German"}));
    EXPECT_EQ(languages->currentText(), QStringLiteral("English"));

    languages->setCurrentIndex(offered.indexOf(QStringLiteral("German")));
    Q_EMIT languages->textActivated(QStringLiteral("German"));
    QTest::mouseClick(child<QPushButton>(form.get(), "btnCancel"), Qt::LeftButton);

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Optionen"));
    EXPECT_EQ(child<QGroupBox>(form.get(), "gbBindings")->title(), QStringLiteral("Verbindung"));
    EXPECT_EQ(IniFile(path(QStringLiteral("language.ini"))).value(QStringLiteral("Config"), QStringLiteral("Language")),
              QStringLiteral("German"));
    form->loadSettings();
    EXPECT_EQ(languages->currentText(), QStringLiteral("German"));
    EXPECT_EQ(languages->findText(QStringLiteral("English")), 0) << "no way back to the built-in language";
}

} // namespace

} // namespace proxy::uitest
