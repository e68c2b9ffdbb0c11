/*
 * Tests how a language change walks the live Qt object tree and rewrites captions from a language
 * file keyed by object names. Each test writes German.lng into the fixture's data folder, builds
 * named objects with TTranslator children, and calls ChangeLanguage on one translator. Texts are
 * then read back from titles, buttons, labels, menus, tabs, and list and grid headers. The cases
 * show one change reaching other forms, dialogs and non-widget owners, and English bringing back
 * the texts the code set.
 */
#include "i18n/Translator.h"

#include "platform/table/TableModel.h"

#include "I18nFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using i18n::TLanguage;
using i18n::TTranslator;

// Sets the object name that the translation keys are built from and returns the same pointer, so
// creation and naming fit in one expression.
template<typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// A main window with one of each kind of captioned object, most of them inside an unnamed
// central widget, some inside named containers, a frame with its own translator and
// menu, a dialog owned by the window, and the window's translator.
struct SampleForm {
    // Everything is parented under window, so deleting window deletes the widgets, the dialog and
    // both translators.
    explicit SampleForm(const QString &dataFolder)
        : window(named(new QMainWindow, "MainForm")),
          rules(QStringLiteral("Rules"),
                {{QStringLiteral("Name"), table::FieldType::String, 40, false, {}, {}},
                 {QStringLiteral("Hits"), table::FieldType::Integer, 0, false, 0, {}}})
    {
        window->setWindowTitle(QStringLiteral("Main"));
        // The translator is a child of the window; its ChangeLanguage drives the German switch in
        // the tests.
        translator = new TTranslator(dataFolder, window.get());
        buildMenu();
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        run = named(new QPushButton(QStringLiteral("Run")), "btnRun");
        // Has no caption, which must stay empty even though the file has an entry for it.
        empty = named(new QPushButton, "btnEmpty");
        status = named(new QLabel(QStringLiteral("Status")), "lblStatus");
        hint = named(new QLabel(QStringLiteral("Hint")), "lblHint");
        // Has no object name, so no key reaches it.
        plain = new QLabel(QStringLiteral("Plain"));
        options = named(new QGroupBox(QStringLiteral("Options")), "gbOptions");
        all = named(new QCheckBox(QStringLiteral("All"), options), "cbAll");
        // They go into central, an unnamed widget that the keys skip: btnRun is keyed
        // "MainForm.btnRun.Caption".
        for (QWidget *widget : std::initializer_list<QWidget *>{run, empty, status, hint, plain, options})
            layout->addWidget(widget);
        buildTabs(layout);
        buildViews(layout);
        buildFrame(layout, dataFolder);
        window->setCentralWidget(central);
        // Parented to the window yet a window of its own, keyed under its own name "OptionsForm".
        dialog = named(new QDialog(window.get()), "OptionsForm");
        dialog->setWindowTitle(QStringLiteral("Options"));
        ok = named(new QPushButton(QStringLiteral("OK"), dialog), "btnOk");
    }

    void buildMenu()
    {
        fileMenu = named(window->menuBar()->addMenu(QStringLiteral("File")), "mnuFile");
        open = named(fileMenu->addAction(QStringLiteral("Open")), "actOpen");
        // A separator keeps the text "-" even with an entry for it.
        separator = named(new QAction(QStringLiteral("-"), fileMenu), "sepLine");
        separator->setSeparator(true);
        fileMenu->addAction(separator);
    }

    void buildTabs(QVBoxLayout *layout)
    {
        tabs = named(new QTabWidget, "tabs");
        tabs->addTab(named(new QWidget, "pageGeneral"), QStringLiteral("General"));
        tabs->addTab(named(new QWidget, "pageFilters"), QStringLiteral("Filters"));
        tabs->addTab(named(new QWidget, "pageRules"), QStringLiteral("Rules"));
        layout->addWidget(tabs);
    }

    // A form shown inside the window, as the log window is shown inside the proxy's: it
    // owns its components, the menu's actions included.
    void buildFrame(QVBoxLayout *layout, const QString &dataFolder)
    {
        frame = named(new QWidget, "frmLog");
        // Owned by the frame, so the frame is keyed by its own name: "frmLog.gbLines.Caption".
        new TTranslator(dataFolder, frame);
        auto *frameBox = named(new QGroupBox(QStringLiteral("Lines"), frame), "gbLines");
        frameLabel = named(new QLabel(QStringLiteral("Newest"), frameBox), "lblNewest");
        // A menu parented to the frame and never shown; its action is still reached by the walk.
        auto *popup = named(new QMenu(frame), "pmLog");
        clear = named(popup->addAction(QStringLiteral("Clear")), "actClear");
        layout->addWidget(frame);
    }

    void buildViews(QVBoxLayout *layout)
    {
        tasks = named(new QTreeWidget, "lvTasks");
        tasks->setHeaderLabels({QStringLiteral("Task"), QStringLiteral("Status")});
        // The header labels give the keys Column[0] and Column[1]; the top-level items give
        // Item[0] and Item[1], each by its first column.
        tasks->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("First"), QStringLiteral("Run")}));
        tasks->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Second")}));
        folders = named(new QListWidget, "lbFolders");
        // A list without columns; "Sent" is Item[1].
        folders->addItems({QStringLiteral("Inbox"), QStringLiteral("Sent")});
        grid = named(new QTableView, "gridRules");
        // The model reads the form's own rules table; its column headers start as the field names
        // "Name" and "Hits".
        model = new table::TableModel(&rules, grid);
        model->addFieldColumn(QStringLiteral("Name"));
        model->addFieldColumn(QStringLiteral("Hits"));
        grid->setModel(model);
        layout->addWidget(tasks);
        layout->addWidget(folders);
        layout->addWidget(grid);
    }

    // Declared first so the window is built before the members the constructor sets.
    std::unique_ptr<QMainWindow> window;
    // A table with a String field Name and an Integer field Hits, and no rows.
    table::Table rules;
    // Owned by window through its Qt parent.
    TTranslator *translator = nullptr;
    QMenu *fileMenu = nullptr;
    QAction *open = nullptr;
    QAction *separator = nullptr;
    QPushButton *run = nullptr;
    QPushButton *empty = nullptr;
    QLabel *status = nullptr;
    QLabel *hint = nullptr;
    QLabel *plain = nullptr;
    QGroupBox *options = nullptr;
    QCheckBox *all = nullptr;
    QTabWidget *tabs = nullptr;
    QTreeWidget *tasks = nullptr;
    QListWidget *folders = nullptr;
    QTableView *grid = nullptr;
    table::TableModel *model = nullptr;
    QWidget *frame = nullptr;
    QLabel *frameLabel = nullptr;
    QAction *clear = nullptr;
    QDialog *dialog = nullptr;
    QPushButton *ok = nullptr;
};

// What the user reads somewhere on the form after the change, and the language file entry
// (if any) that is meant to reach it.
struct CaptionCase {
    const char *name;
    // With nullptr no line is written and the expected text is the built-in one.
    const char *key;    // nullptr: the language file has no entry meant for it
    const char *german; // the text of the entry
    // The text the user must see after the change.
    QString shown;
    // Reads the text from the form when called, so it sees the state after ChangeLanguage.
    std::function<QString()> text;
};

class CaptionWalkTest : public i18ntest::DataFolderTest {
protected:
    // Writes a [German] section with one key=text line per case that has a key; the other cases
    // add nothing.
    void writeGerman(const std::vector<CaptionCase> &cases) const
    {
        QByteArray file = "[German]\n";
        for (const CaptionCase &c : cases) {
            if (c.key)
                file += QByteArray(c.key) + '=' + c.german + '\n';
        }
        writeFile(QStringLiteral("German.lng"), file);
    }
};

TEST_F(CaptionWalkTest, CaptionsFollowTheObjectNames)
{
    SampleForm form(dataFolder());
    // A named object under the application, not a window, whose action is still reached by the
    // walk.
    QObject filterDM(qApp);
    filterDM.setObjectName(QStringLiteral("FilterDM"));
    QAction *deleteExpr = named(new QAction(QStringLiteral("Delete rule"), &filterDM), "DeleteExpr");
    // The grid's header texts are read through its model.
    const QAbstractItemModel *gridModel = form.grid->model();
    const std::vector<CaptionCase> cases = {
        {"WindowTitle", "MainForm.Caption", "Hauptfenster", QStringLiteral("Hauptfenster"),
         [&] { return form.window->windowTitle(); }},
        {"ButtonInUnnamedContainer", "MainForm.btnRun.Caption", "Starten", QStringLiteral("Starten"),
         [&] { return form.run->text(); }},
        {"LabelInUnnamedContainer", "MainForm.lblStatus.Caption", "Zustand", QStringLiteral("Zustand"),
         [&] { return form.status->text(); }},
        {"EmptyTextEmptiesCaption", "MainForm.lblHint.Caption", "", QString(), [&] { return form.hint->text(); }},
        {"EmptyCaptionStaysEmpty", "MainForm.btnEmpty.Caption", "Leer", QString(),
         [&] { return form.empty->text(); }},
        {"UnnamedLabelUntranslated", nullptr, "", QStringLiteral("Plain"), [&] { return form.plain->text(); }},
        {"MenuTitle", "MainForm.mnuFile.Caption", "Datei", QStringLiteral("Datei"),
         [&] { return form.fileMenu->title(); }},
        {"ActionInMenu", "MainForm.actOpen.Caption", "\xC3\x96" "ffnen", QStringLiteral(u"\u00d6ffnen"),
         [&] { return form.open->text(); }},
        {"SeparatorKeepsDash", "MainForm.sepLine.Caption", "Trenner", QStringLiteral("-"),
         [&] { return form.separator->text(); }},
        {"GroupBoxTitle", "MainForm.gbOptions.Caption", "Optionen", QStringLiteral("Optionen"),
         [&] { return form.options->title(); }},
        {"CheckBoxInGroupBox", "MainForm.cbAll.Caption", "Alle", QStringLiteral("Alle"),
         [&] { return form.all->text(); }},
        {"TabPage", "MainForm.pageGeneral.Caption", "Allgemein", QStringLiteral("Allgemein"),
         [&] { return form.tabs->tabText(0); }},
        // the tab widget holds the page but does not own it: its name is no part of the key
        {"ContainerNameIsNoPartOfTheKey", "MainForm.tabs.pageRules.Caption", "Regeln", QStringLiteral("Rules"),
         [&] { return form.tabs->tabText(2); }},
        // a frame keys what it holds by its own name
        {"FrameInsideTheForm", "frmLog.gbLines.Caption", "Zeilen", QStringLiteral("Zeilen"),
         [&] { return form.frame->findChild<QGroupBox *>()->title(); }},
        {"LabelOfTheFrame", "frmLog.lblNewest.Caption", "Neueste", QStringLiteral("Neueste"),
         [&] { return form.frameLabel->text(); }},
        // a language file written for the key built through the form still translates it
        {"ActionInTheFramesMenuUnderTheFormsKey", "MainForm.frmLog.actClear.Caption", "Leeren", QStringLiteral("Leeren"),
         [&] { return form.clear->text(); }},
        {"TabPageWithoutEntry", nullptr, "", QStringLiteral("Filters"), [&] { return form.tabs->tabText(1); }},
        {"ListViewFirstColumn", "MainForm.lvTasks.Column[0]", "Aufgabe", QStringLiteral("Aufgabe"),
         [&] { return form.tasks->headerItem()->text(0); }},
        {"ListViewSecondColumn", "MainForm.lvTasks.Column[1]", "Zustand", QStringLiteral("Zustand"),
         [&] { return form.tasks->headerItem()->text(1); }},
        {"ListViewSecondItem", "MainForm.lvTasks.Item[1]", "Zweite", QStringLiteral("Zweite"),
         [&] { return form.tasks->topLevelItem(1)->text(0); }},
        {"ListViewItemWithoutEntry", nullptr, "", QStringLiteral("First"),
         [&] { return form.tasks->topLevelItem(0)->text(0); }},
        {"ListItemWithoutColumns", "MainForm.lbFolders.Item[1]", "Gesendet", QStringLiteral("Gesendet"),
         [&] { return form.folders->item(1)->text(); }},
        {"GridColumnWithoutEntry", nullptr, "", QStringLiteral("Name"),
         [&] { return gridModel->headerData(0, Qt::Horizontal).toString(); }},
        {"GridSecondColumn", "MainForm.gridRules.Column[1]", "Treffer", QStringLiteral("Treffer"),
         [&] { return gridModel->headerData(1, Qt::Horizontal).toString(); }},
        {"OwnedDialogTitle", "OptionsForm.Caption", "Einstellungen", QStringLiteral("Einstellungen"),
         [&] { return form.dialog->windowTitle(); }},
        {"OwnedDialogButton", "OptionsForm.btnOk.Caption", "\xC3\x9c" "bernehmen",
         QStringLiteral(u"\u00dcbernehmen"), [&] { return form.ok->text(); }},
        {"DataModuleAction", "FilterDM.DeleteExpr.Caption", "Regel l\xC3\xB6schen",
         QStringLiteral(u"Regel l\u00f6schen"), [&] { return deleteExpr->text(); }},
    };
    // Written before the change, so the translator reads these entries on ChangeLanguage.
    writeGerman(cases);

    // One call on the window's translator reaches the frame, the dialog and FilterDM too.
    form.translator->ChangeLanguage(TLanguage::German);

    // The case name is printed on each mismatch.
    for (const CaptionCase &c : cases)
        EXPECT_EQ(c.text(), c.shown) << c.name;
}

// English has no language file: switching back to it shows the built-in texts again, those
// the code gave, including one it set while another language showed.
TEST_F(CaptionWalkTest, BackToEnglishShowsTheBuiltInTexts)
{
    // The built-in texts are read from the freshly built form before any change.
    SampleForm form(dataFolder());
    const QAbstractItemModel *gridModel = form.grid->model();
    struct Shown {
        const char *name;
        const char *key;
        const char *german;
        std::function<QString()> text;
    };
    const std::vector<Shown> shown = {
        {"WindowTitle", "MainForm.Caption", "Hauptfenster", [&] { return form.window->windowTitle(); }},
        {"Button", "MainForm.btnRun.Caption", "Starten", [&] { return form.run->text(); }},
        {"EmptiedByTheTranslation", "MainForm.lblHint.Caption", "", [&] { return form.hint->text(); }},
        {"MenuTitle", "MainForm.mnuFile.Caption", "Datei", [&] { return form.fileMenu->title(); }},
        {"Action", "MainForm.actOpen.Caption", "Offen", [&] { return form.open->text(); }},
        {"TabPage", "MainForm.pageGeneral.Caption", "Allgemein", [&] { return form.tabs->tabText(0); }},
        {"ListViewColumn", "MainForm.lvTasks.Column[0]", "Aufgabe", [&] { return form.tasks->headerItem()->text(0); }},
        {"ListViewItem", "MainForm.lvTasks.Item[1]", "Zweite", [&] { return form.tasks->topLevelItem(1)->text(0); }},
        {"ListItem", "MainForm.lbFolders.Item[1]", "Gesendet", [&] { return form.folders->item(1)->text(); }},
        {"GridColumn", "MainForm.gridRules.Column[1]", "Treffer",
         [&] { return gridModel->headerData(1, Qt::Horizontal).toString(); }},
        {"FrameLabel", "frmLog.lblNewest.Caption", "Neueste", [&] { return form.frameLabel->text(); }},
        {"DialogTitle", "OptionsForm.Caption", "Einstellungen", [&] { return form.dialog->windowTitle(); }},
    };
    // lblStatus is translated too but kept out of shown, because the code sets its text while
    // German shows.
    QByteArray file = "[German]\nMainForm.lblStatus.Caption=Zustand\n";
    QStringList builtIn;
    for (const Shown &s : shown) {
        file += QByteArray(s.key) + '=' + s.german + '\n';
        // Records each text as built, in the order of shown, for the comparison after English.
        builtIn.append(s.text());
    }
    writeFile(QStringLiteral("German.lng"), file);

    form.translator->ChangeLanguage(TLanguage::German);
    for (const Shown &s : shown)
        EXPECT_EQ(s.text(), QString::fromUtf8(s.german)) << s.name;
    EXPECT_EQ(form.status->text(), "Zustand");
    // A text set by the code while German shows is what English must keep.
    form.status->setText(QStringLiteral("Busy")); // by the code, while German shows

    form.translator->ChangeLanguage(TLanguage::English);
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].text(), builtIn[qsizetype(i)]) << shown[i].name;
    // "Busy", not the first "Status", so a text set by the code replaces the built-in one.
    EXPECT_EQ(form.status->text(), "Busy");

    // and once more: the texts do not drift from one change to the next
    form.translator->ChangeLanguage(TLanguage::German);
    // A second round trip gives the same texts, so nothing is translated twice or lost between
    // changes.
    form.translator->ChangeLanguage(TLanguage::English);
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].text(), builtIn[qsizetype(i)]) << shown[i].name;
    EXPECT_EQ(form.status->text(), "Busy");
}

// A form reached only from its own translator: not a window, not under the application.
TEST_F(CaptionWalkTest, OwnerIsWalkedUnderItsOwnName)
{
    // The key starts with the owner's name "SpamDM", as the owner is neither a window nor under
    // the application.
    writeFile(QStringLiteral("German.lng"), "[German]\nSpamDM.Refresh.Caption=Aktualisieren\n");
    // Has no parent; only the translator created below reaches it.
    QObject spamDM;
    spamDM.setObjectName(QStringLiteral("SpamDM"));
    QAction *refresh = named(new QAction(QStringLiteral("Refresh"), &spamDM), "Refresh");
    // The translator is the owner's child and is deleted with spamDM.
    auto *translator = new TTranslator(dataFolder(), &spamDM);
    translator->ChangeLanguage(TLanguage::German);
    EXPECT_EQ(refresh->text(), "Aktualisieren");
}

// The walk works on Qt's own objects too: a tab page sits in a "qt_" stack that Qt builds
// between the tab widget and the page, and is still keyed by its form.
TEST_F(CaptionWalkTest, QtInternalNamesStayOutOfKeys)
{
    // The key skips both the tab widget's name and Qt's internal containers.
    writeFile(QStringLiteral("German.lng"), "[German]\nTabForm.page.Caption=Seite\n");
    QWidget window;
    window.setObjectName(QStringLiteral("TabForm"));
    auto *tabs = named(new QTabWidget(&window), "tabs");
    // The page ends up under Qt's own widgets between the tab widget and it.
    tabs->addTab(named(new QWidget, "page"), QStringLiteral("Page"));
    auto *translator = new TTranslator(dataFolder(), &window);
    translator->ChangeLanguage(TLanguage::German);
    EXPECT_EQ(tabs->tabText(0), "Seite");
}

// A form with its own translator and one button.
struct SmallForm {
    SmallForm(const QString &dataFolder, const char *name, const char *caption)
        : window(named(new QWidget, name))
    {
        // Owned by window, so each SmallForm has its own translator.
        translator = new TTranslator(dataFolder, window.get());
        // Keyed "<form name>.btnGo.Caption".
        button = named(new QPushButton(QLatin1String(caption), window.get()), "btnGo");
    }

    std::unique_ptr<QWidget> window;
    TTranslator *translator = nullptr;
    QPushButton *button = nullptr;
};

TEST_F(CaptionWalkTest, EveryTranslatorFollowsOneChange)
{
    // Second.Text is no caption; it is read back through Translate.
    writeFile(QStringLiteral("German.lng"),
              "[German]\nFirstForm.btnGo.Caption=Los\nSecondForm.btnGo.Caption=Weiter\nSecond.Text=Zweites\n");
    SmallForm first(dataFolder(), "FirstForm", "Go");
    SmallForm second(dataFolder(), "SecondForm", "Next");
    // Unnamed, under the application, reached through its translator only.
    QObject dataModule(qApp);
    auto *moduleTranslator = new TTranslator(dataFolder(), &dataModule);
    // a dialog owned by a form is met both inside its owner and as a window of its own
    auto *dialog = named(new QDialog(first.window.get()), "DialogForm");
    auto *dialogTranslator = new TTranslator(dataFolder(), dialog);
    // Each spy counts the translator's OnLanguageChanged emissions and records the language
    // passed.
    QSignalSpy firstChanged(first.translator, &TTranslator::OnLanguageChanged);
    QSignalSpy secondChanged(second.translator, &TTranslator::OnLanguageChanged);
    QSignalSpy moduleChanged(moduleTranslator, &TTranslator::OnLanguageChanged);
    QSignalSpy dialogChanged(dialogTranslator, &TTranslator::OnLanguageChanged);

    // Called on the first form's translator only.
    first.translator->ChangeLanguage(TLanguage::German);

    EXPECT_EQ(first.button->text(), "Los");
    // The second form is translated though its translator was not called.
    EXPECT_EQ(second.button->text(), "Weiter");
    for (QSignalSpy *spy : {&firstChanged, &secondChanged, &moduleChanged, &dialogChanged}) {
        // Exactly one emission each, the dialog's included, though the walk meets it twice.
        ASSERT_EQ(spy->size(), 1);
        EXPECT_EQ(spy->at(0).at(0).value<TLanguage>(), TLanguage::German);
    }
    EXPECT_EQ(second.translator->language(), TLanguage::German);
    // The second translator returns the entry, not the default "Second".
    EXPECT_EQ(second.translator->Translate(QStringLiteral("Second.Text"), QStringLiteral("Second")), "Zweites");
    EXPECT_EQ(moduleTranslator->language(), TLanguage::German);
}

// A form's handler may rebuild what it shows while the change is still walking the forms.
TEST_F(CaptionWalkTest, HandlerMayDeleteWidgetsDuringTheWalk)
{
    writeFile(QStringLiteral("German.lng"), "[German]\nFirstForm.btnGo.Caption=Los\n");
    SmallForm first(dataFolder(), "FirstForm", "Go");
    SmallForm second(dataFolder(), "SecondForm", "Next");
    // Runs during the walk: deletes the button and builds a new one under the same name.
    QObject::connect(second.translator, &TTranslator::OnLanguageChanged, second.window.get(), [&second] {
        delete second.button;
        second.button = named(new QPushButton(QStringLiteral("Rebuilt"), second.window.get()), "btnGo");
    });
    // The walk must not touch the deleted button.
    first.translator->ChangeLanguage(TLanguage::German);
    EXPECT_EQ(first.button->text(), "Los");
    // The rebuilt button has no entry, so it keeps its own text.
    EXPECT_EQ(second.button->text(), "Rebuilt");
}

} // namespace
