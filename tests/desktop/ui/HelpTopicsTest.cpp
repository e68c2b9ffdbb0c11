/*
 * Tests that the help pages are installed into the data folder and that a topic opens from a
 * folder named by the translation. A recording URL opener stands in place of the browser, and the
 * scripted dialogs record each message, so the tests check the opened file path and the messages
 * shown for a missing page or a browser that fails. page builds the expected path as
 * folder/topic.html under the data folder.
 */
#include "DesktopUiFixture.h"

#include "desktop/ui/HelpTopics.h"
#include "i18n/Translator.h"

#include <QDir>
#include <QFile>

namespace desktopuitest {

namespace {

class HelpTopicsTest : public DesktopUiFixture {
protected:
    QString page(const QString &folder, const QString &topic) const
    {
        return QDir(dir.path()).filePath(folder + u'/' + topic + QStringLiteral(".html"));
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened gives empty bytes, so the contains checks fail instead of
        // erroring.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void show(const QString &topic) { desktop::showHelpTopic(translator, dir.path(), topic); }

    // Built after the base class members, so dir already exists; it has no parent widget.
    i18n::TTranslator translator{dir.path(), nullptr};
    ui::RecordingUrlOpener opener;
    ui::UrlOpenerOverride openerOverride{opener};
};

TEST_F(HelpTopicsTest, EachTopicTheProgramOpensIsAnInstalledPage)
{
    desktop::installHelpPages(dir.path());
    const struct {
        const char *topic;
        QByteArray heading;
    } topics[] = {
        {desktop::ManualTopic, "<h1>Velto Sorvex</h1>"},
        {desktop::StartTopic, "<h1>Choose your identity</h1>"},
    };
    for (const auto &t : topics) {
        SCOPED_TRACE(t.topic);
        // The opener's list is cleared for each topic, so it must hold exactly one page
        // afterwards.
        opener.opened.clear();
        show(QString::fromLatin1(t.topic));
        ASSERT_EQ(opener.opened.size(), 1);
        EXPECT_EQ(opener.opened.first().toLocalFile(), page(QStringLiteral("Hilfe"), QString::fromLatin1(t.topic)));
        EXPECT_TRUE(contents(opener.opened.first().toLocalFile()).contains(t.heading));
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // The style sheet must be installed next to the pages in the Hilfe folder.
    EXPECT_TRUE(contents(QDir(dir.path()).filePath(QStringLiteral("Hilfe/help.css"))).contains("body"))
        << "the pages' style sheet lies beside them";
}

TEST_F(HelpTopicsTest, MissingPageAndBrowserThatDoesNotStartNameThePage)
{
    desktop::installHelpPages(dir.path());
    // An unknown topic opens nothing and shows an error naming its path with native separators.
    show(QStringLiteral("NoSuchTopic"));
    EXPECT_TRUE(opener.opened.isEmpty());
    // The opener now reports a failure, which gives the second message for a page that does exist.
    opener.succeeds = false;
    show(QString::fromLatin1(desktop::StartTopic));

    const QList<ui::ShownDialog> shown = dialogs.shownMessages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("This help page does not exist:\n")
                                 + QDir::toNativeSeparators(page(QStringLiteral("Hilfe"), QStringLiteral("NoSuchTopic"))));
    EXPECT_EQ(shown[0].icon, ui::MessageIcon::Error);
    EXPECT_EQ(shown[1].text, QStringLiteral("No web browser could be started to show the help. It is here:\n")
                                 + QDir::toNativeSeparators(page(QStringLiteral("Hilfe"), QStringLiteral("Start"))));
}

TEST_F(HelpTopicsTest, TranslationNamesTheHelpFolder)
{
    QFile german(QDir(dir.path()).filePath(QStringLiteral("German.lng")));
    ASSERT_TRUE(german.open(QIODevice::WriteOnly));
    // Maps the help folder name to Aide. No pages are installed there, so showing Start gives one
    // message ending in the path under Aide.
    german.write("[German]\nSorvexWindow.HelpFileName=Aide\n");
    german.close();
    translator.ChangeLanguage(i18n::TLanguage::German);

    show(QString::fromLatin1(desktop::StartTopic));
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    EXPECT_TRUE(dialogs.shownMessages().first().text.endsWith(
        QDir::toNativeSeparators(page(QStringLiteral("Aide"), QStringLiteral("Start")))));
}

} // namespace

} // namespace desktopuitest
