/*
 * Tests the options dialog against a started ProxyRuntime, with a settings file written for each
 * test: a free loopback port, an interval of 7 and a Process Queue of 9. Each test reads results
 * back from three places: the dialog's widgets, the settings file through IniFile, and the running
 * runtime. The runtime is checked through the collector's interval and by connecting to the POP3
 * port for its greeting. The cases cover OK, Cancel, a port already in use, the interval range,
 * keeping connected clients and switching the language.
 */
#include "UiTestSupport.h"

#include "platform/ini/IniFile.h"
#include "proxy/ProxyRuntime.h"
#include "proxy/ui/OptionsForm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>

namespace proxy::uitest {

namespace {

// A loopback port free a moment ago, as the system hands them out: above 32767 on Linux,
// so the dialog must offer every port up to 65535.
quint16 freeLoopbackPort()
{
    // Port 0 lets the system choose. The probe closes on return, so the port is only likely to be
    // free; it is not reserved.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port");
    return probe.serverPort();
}

// The first line a server on the port sends; empty when nothing listens there.
QByteArray greetingOn(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    // Waits up to 3 seconds per read until a whole line is buffered. On timeout, readLine returns
    // whatever has arrived, which may be nothing.
    while (!socket.canReadLine() && socket.waitForReadyRead(3000)) {
    }
    return socket.readLine().trimmed();
}

class OptionsFormTest : public DataFolderFixture {
protected:
    void SetUp() override
    {
        DataFolderFixture::SetUp();
        startPort = freeLoopbackPort();
        // Process Queue=9 is checked after OK to show that keys outside the edited ones are kept.
        writeFile(path(QStringLiteral("vazudid.ini")),
                  "[POP3]\r\nInterface=127.0.0.1\r\nPort=" + QByteArray::number(startPort)
                      + "\r\n[MultiPOP]\r\nInterval=7\r\n[SMTP]\r\nProcess Queue=9\r\n");
        runtime = std::make_unique<ProxyRuntime>(dataFolder());
        // Starting the runtime makes the POP3 server listen on startPort, which greetingOn and the
        // client tests depend on.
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
    // The interval runs from 0 to 24*60 = 1440. The port must reach 65535 because system-chosen
    // ports lie that high.
    const struct {
        const char *name;
        int minimum;
        int maximum;
    } ranges[] = {{"sePort", 1, 65535}, {"seInterval", 0, 24 * 60}};
    for (const auto &range : ranges) {
        EXPECT_EQ(child<QSpinBox>(form.get(), range.name)->minimum(), range.minimum) << range.name;
        EXPECT_EQ(child<QSpinBox>(form.get(), range.name)->maximum(), range.maximum) << range.name;
    }
}

TEST_F(OptionsFormTest, OkWritesTheValuesBackAndRebindsTheServer)
{
    // The old port must greet first, so the empty greeting checked later proves the rebind rather
    // than a server that never ran.
    ASSERT_TRUE(greetingOn(startPort).startsWith("+OK Postwick"));
    const quint16 newPort = freeLoopbackPort();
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
    // OK must apply the interval to the running collector as well as write it to the file.
    EXPECT_EQ(runtime->collector()->interval(), 3);
    EXPECT_TRUE(greetingOn(newPort).startsWith("+OK Postwick"));
    // An empty greeting means nothing listens on the old port any more.
    EXPECT_TRUE(greetingOn(startPort).isEmpty()) << "the old binding still listens";
}

TEST_F(OptionsFormTest, SaysWhichPortIsTheDefault)
{
    // The expected text is built from a default ProxySettings, so it follows the default port the
    // code holds.
    const QString expected = QStringLiteral("The default port is %1.").arg(ProxySettings().port);
    QStringList texts;
    for (const QLabel *label : form->findChildren<QLabel *>())
        texts.append(label->text());
    // Exactly one label must carry the sentence; on failure the joined label texts show what was
    // found.
    EXPECT_EQ(texts.filter(expected).size(), 1) << texts.join('|').toStdString();
}

// An interval the file holds is shown as it is and written back unchanged by an OK that
// did not touch it, however long it is.
TEST_F(OptionsFormTest, AStoredIntervalIsShownAndKept)
{
    // Values beyond the spin box's 1440, such as 10000, must still be shown and written back
    // unchanged.
    for (const int minutes : {7, 100, 101, 24 * 60, 10000}) {
        IniFile ini = settingsFile();
        ini.setValue(QStringLiteral("MultiPOP"), QStringLiteral("Interval"), minutes);
        ini.save();
        // loadSettings rereads the file each round, because the dialog still holds the previous
        // value.
        form->loadSettings();
        form->show();
        EXPECT_EQ(child<QSpinBox>(form.get(), "seInterval")->value(), minutes);

        QTest::mouseClick(child<QPushButton>(form.get(), "btnOk"), Qt::LeftButton);

        EXPECT_EQ(settingsFile().intValue(QStringLiteral("MultiPOP"), QStringLiteral("Interval"), 0), minutes);
        EXPECT_EQ(runtime->collector()->interval(), minutes);
    }
}

// A client reads its mail while the user confirms the options: unless the binding changed,
// its connection goes on.
TEST_F(OptionsFormTest, OkWithTheSameBindingKeepsConnectedClients)
{
    const struct {
        const char *name;
        // Each case edits the dialog before OK; neither changes the interface or the port.
        std::function<void()> edit;
    } cases[] = {
        {"NothingChanged", [] {}},
        {"IntervalChanged", [this] { child<QSpinBox>(form.get(), "seInterval")->setValue(12); }},
    };
    for (const auto &c : cases) {
        // A new client for each case connects and reads the greeting; after OK, its NOOP must
        // still get an answer on the same connection.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, startPort);
        ASSERT_TRUE(client.waitForConnected(3000)) << c.name;
        ASSERT_TRUE(client.waitForReadyRead(3000)) << c.name;
        ASSERT_TRUE(client.readLine().startsWith("+OK Postwick")) << c.name;
        form->loadSettings();
        form->show();
        c.edit();

        QTest::mouseClick(child<QPushButton>(form.get(), "btnOk"), Qt::LeftButton);

        client.write("NOOP\r\n");
        EXPECT_TRUE(client.waitForReadyRead(3000)) << c.name << ": the connection was cut";
        EXPECT_FALSE(client.readLine().isEmpty()) << c.name;
        EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState) << c.name;
    }
}

TEST_F(OptionsFormTest, CancelChangesNothing)
{
    // Port and interval are changed, then Cancel must leave the file, the collector and the
    // listener as the setup made them.
    child<QSpinBox>(form.get(), "sePort")->setValue(freeLoopbackPort());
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
    // Another listener takes the port first, so the rebind on OK fails.
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, freeLoopbackPort()));
    child<QSpinBox>(form.get(), "sePort")->setValue(occupant.serverPort());
    child<QSpinBox>(form.get(), "seInterval")->setValue(2);

    QTest::mouseClick(child<QPushButton>(form.get(), "btnOk"), Qt::LeftButton);

    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    const ui::ShownDialog shown = dialogs.shownMessages().first();
    EXPECT_EQ(shown.icon, ui::MessageIcon::Error);
    EXPECT_TRUE(shown.text.contains(QStringLiteral("127.0.0.1:%1").arg(occupant.serverPort()))) << shown.text.toStdString();
    // Although binding failed, the new port and interval are saved, and the interval is applied.
    EXPECT_EQ(settingsFile().intValue(QStringLiteral("POP3"), QStringLiteral("Port"), 0), occupant.serverPort());
    EXPECT_EQ(runtime->collector()->interval(), 2);
}

TEST_F(OptionsFormTest, ChoosingALanguageSwitchesAtOnceEvenWhenCancelled)
{
    QFile::copy(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"), path(QStringLiteral("German.lng")));
    // French is offered and Notalanguage is not, so a .lng file alone does not make an entry in
    // the list.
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
    // Setting the index alone emits no textActivated, so the user's pick is signalled by hand; it
    // takes effect at once, before Cancel.
    Q_EMIT languages->textActivated(QStringLiteral("German"));
    QTest::mouseClick(child<QPushButton>(form.get(), "btnCancel"), Qt::LeftButton);

    // After Cancel, the dialog's own captions are German, and language.ini records the choice.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Optionen"));
    EXPECT_EQ(child<QGroupBox>(form.get(), "gbBindings")->title(), QStringLiteral("Verbindung"));
    EXPECT_EQ(IniFile(path(QStringLiteral("language.ini"))).value(QStringLiteral("Config"), QStringLiteral("Language")),
              QStringLiteral("German"));
    form->loadSettings();
    EXPECT_EQ(languages->currentText(), QStringLiteral("German"));
    // English is still offered, first in the list, after German was chosen.
    EXPECT_EQ(languages->findText(QStringLiteral("English")), 0) << "no way back to the built-in language";
}

} // namespace

} // namespace proxy::uitest
