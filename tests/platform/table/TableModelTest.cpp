/*
 * Tests a table model that shows the rows of a Table through chosen columns: field columns titled
 * by the field's caption, computed columns filled by a callback, and check boxes for boolean
 * fields. A fixture builds a five-field table with four rows and one Content column. Its shown()
 * helper reads the visible texts and checks that tableRow and modelRow map back and forth. A step
 * runner applies table changes under a filter and an order, and checks which single model signal
 * each change raises and at which row, while QAbstractItemModelTester watches the model's
 * contract. A last test covers resets on reload and on destruction of the table.
 */
#include "TableFixtures.h"

#include "platform/table/TableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>
#include <memory>

using table::FieldType;
using table::Table;
using table::TableModel;

namespace {

// Fields shared by the fixture and the destruction test; Content carries the caption "Text", which
// its column header shows.
QList<table::Field> expressionFields()
{
    return {
        {QStringLiteral("id"), FieldType::AutoInc, 0, false, {}, {}},
        {QStringLiteral("idFilter"), FieldType::Integer, 0, false, {}, {}},
        {QStringLiteral("Content"), FieldType::String, 20, false, {}, QStringLiteral("Text")},
        {QStringLiteral("CaseMatch"), FieldType::Boolean, 0, false, false, {}},
        {QStringLiteral("Hits"), FieldType::Integer, 0, false, 0, {}},
    };
}

// Collects what the model tester reports, so that a broken contract fails the test
// instead of ending the program.
QStringList g_modelTestReports;

// Installed as the Qt message handler during the filter test: it keeps only warnings and worse
// from the qt.modeltest category and drops every other message, tester debug output included.
void collectModelTestReports(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && QLatin1String(context.category) == QLatin1String("qt.modeltest"))
        g_modelTestReports.append(message);
}

// Puts Content in model column 0, then appends four rows in categories 1, 2, 1, 1, so table rows 0
// to 3 hold m, a, c and x.
class TableModelFixture : public ::testing::Test {
public:
    TableModelFixture()
    {
        model.addFieldColumn(QStringLiteral("Content"));
        for (const auto &[category, content] : {std::pair{1, "m"}, {2, "a"}, {1, "c"}, {1, "x"}})
            add(category, content);
    }

    // Sets only category and content and returns the table row that append gives back; the other
    // fields are left to the table.
    int add(int category, const char *content)
    {
        return table.append(
            {{QStringLiteral("idFilter"), category}, {QStringLiteral("Content"), QString::fromLatin1(content)}});
    }

    // Gives a table row, not a model row, so steps can address a row by its text after earlier
    // steps have moved it.
    int rowOf(const char *content) const
    {
        return table.findRow(QStringLiteral("Content"), QString::fromLatin1(content));
    }

    // The texts a view shows in the first column, checked against the row mappings.
    QStringList shown() const
    {
        QStringList texts;
        // Walks every model row in view order.
        for (int row = 0; row < model.rowCount(); ++row) {
            texts.append(model.data(model.index(row, 0)).toString());
            EXPECT_EQ(table.text(model.tableRow(row), QStringLiteral("Content")), texts.last());
            EXPECT_EQ(model.modelRow(model.tableRow(row)), row);
        }
        return texts;
    }

    // Declared before model, so the table exists when the model takes its address.
    Table table{QStringLiteral("Expr"), expressionFields()};
    TableModel model{&table};
};

TEST_F(TableModelFixture, ColumnsShowFieldsComputedValuesAndCheckBoxes)
{
    // Field lookup ignores case, so "hits" finds Hits; the given title "Caught" replaces the
    // caption, and the call returns the new column index, 1, after Content at 0.
    EXPECT_EQ(model.addFieldColumn(QStringLiteral("hits"), QStringLiteral("Caught")), 1);
    model.addFieldColumn(QStringLiteral("CaseMatch"));
    // The callback receives a table row; row 1 is in category 2, so that cell reads "category 2".
    model.addComputedColumn(QStringLiteral("Category"), [this](int row) {
        return QStringLiteral("category %1").arg(table.integer(row, QStringLiteral("idFilter")));
    });
    table.setValue(0, QStringLiteral("CaseMatch"), true);
    table.setValue(0, QStringLiteral("Hits"), 12);

    const QStringList titles{QStringLiteral("Text"), QStringLiteral("Caught"), QStringLiteral("CaseMatch"),
                             QStringLiteral("Category")};
    ASSERT_EQ(model.columnCount(), titles.size());
    for (int column = 0; column < titles.size(); ++column)
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), titles[column]);

    // The display role gives text, while ValueRole gives the stored value as a qlonglong.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("12"));
    EXPECT_EQ(model.data(model.index(0, 1), TableModel::ValueRole), QVariant(qlonglong(12)));
    // A boolean column gives no display value, only a check state; a non-boolean column gives no
    // check state.
    EXPECT_FALSE(model.data(model.index(0, 2)).isValid());
    EXPECT_EQ(model.data(model.index(0, 2), Qt::CheckStateRole), QVariant(Qt::Checked));
    EXPECT_EQ(model.data(model.index(1, 2), Qt::CheckStateRole), QVariant(Qt::Unchecked));
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::CheckStateRole).isValid());
    EXPECT_EQ(model.data(model.index(1, 3)).toString(), QStringLiteral("category 2"));
    // columnField gives the table's field index for a field column and -1 for a computed one.
    EXPECT_EQ(model.columnField(1), table.field(QStringLiteral("Hits")));
    EXPECT_EQ(model.columnField(3), -1);
    EXPECT_THROW(model.addFieldColumn(QStringLiteral("Nope")), table::ValueError);
}

// The one model signal a step must raise. Only Changed and Nothing also constrain dataChanged.
enum class Expect { Nothing, Inserted, Removed, Moved, Changed, Reset };

class FilteredModel;

// One scripted change: its name for traces, the action on the fixture, the texts shown afterwards,
// the expected signal and, for inserts, removals and repaints, the model row concerned.
struct Step {
    const char *name;
    std::function<void(FilteredModel &)> action;
    QStringList shown;
    Expect signal;
    int position = -1;
};

class FilteredModel : public TableModelFixture {
public:
    void runSteps(const QList<Step> &steps);

    // Read by the filter lambda each time it runs, so a change takes effect only on refilter.
    qint64 category = 1;
};

// The spies are cleared before each step, so their counts cover that step alone. Inserted,
// removed, moved and reset must each fire exactly once when expected and never otherwise.
// dataChanged is left out of the map: it is checked only on Changed (once, at the step's row) and
// on Nothing (never), so other steps may repaint freely.
void FilteredModel::runSteps(const QList<Step> &steps)
{
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const std::map<Expect, QSignalSpy *> spies{{Expect::Inserted, &inserted}, {Expect::Removed, &removed},
                                               {Expect::Moved, &moved}, {Expect::Reset, &reset}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        for (QSignalSpy *spy : {&inserted, &removed, &moved, &changed, &reset})
            spy->clear();
        step.action(*this);
        EXPECT_EQ(shown(), step.shown);
        for (const auto &[kind, spy] : spies)
            EXPECT_EQ(spy->count(), kind == step.signal ? 1 : 0);
        if (step.signal == Expect::Inserted || step.signal == Expect::Removed) {
            QSignalSpy &spy = step.signal == Expect::Inserted ? inserted : removed;
            ASSERT_EQ(spy.count(), 1);
            // Argument 1 of rowsInserted and rowsRemoved is the first affected row.
            EXPECT_EQ(spy[0][1].toInt(), step.position);
        }
        if (step.signal == Expect::Changed) {
            ASSERT_EQ(changed.count(), 1);
            // Argument 0 of dataChanged is the top-left index.
            EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), step.position);
        }
        if (step.signal == Expect::Nothing) {
            EXPECT_EQ(changed.count(), 0);
        }
    }
}

TEST_F(FilteredModel, FollowsTheTableUnderFilterAndOrder)
{
    g_modelTestReports.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectModelTestReports);
    // Warning mode reports contract breaks through qWarning instead of aborting. The tester is
    // built before the filter and order are set, so it watches those changes too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    model.setFilter([this](int row) { return table.integer(row, QStringLiteral("idFilter")) == category; });
    model.setOrder({QStringLiteral("Content")});
    const QString content = QStringLiteral("Content");
    const QString idFilter = QStringLiteral("idFilter");
    // From c, m, x: appending y to category 2 raises nothing; renaming x to b moves it from model
    // row 2 to 0; renaming m to n keeps it at row 3 and only repaints; changing Hits, which no
    // column shows, still repaints c at row 1.
    runSteps({
        {"as set up", [](auto &) {}, {"c", "m", "x"}, Expect::Nothing},
        {"append to the current category", [](auto &f) { f.add(1, "d"); }, {"c", "d", "m", "x"}, Expect::Inserted, 1},
        {"append to another category", [](auto &f) { f.add(2, "y"); }, {"c", "d", "m", "x"}, Expect::Nothing},
        {"rename moves the row", [&](auto &f) { f.table.setValue(f.rowOf("x"), content, "b"); },
         {"b", "c", "d", "m"}, Expect::Moved},
        {"rename within place repaints", [&](auto &f) { f.table.setValue(f.rowOf("m"), content, "n"); },
         {"b", "c", "d", "n"}, Expect::Changed, 3},
        {"count change repaints", [](auto &f) { f.table.setValue(f.rowOf("c"), QStringLiteral("Hits"), 5); },
         {"b", "c", "d", "n"}, Expect::Changed, 1},
        {"change in a hidden row", [&](auto &f) { f.table.setValue(f.rowOf("a"), content, "aa"); },
         {"b", "c", "d", "n"}, Expect::Nothing},
        {"moved to another category", [&](auto &f) { f.table.setValue(f.rowOf("d"), idFilter, 2); },
         {"b", "c", "n"}, Expect::Removed, 2},
        {"moved into the category", [&](auto &f) { f.table.setValue(f.rowOf("aa"), idFilter, 1); },
         {"aa", "b", "c", "n"}, Expect::Inserted, 0},
        {"visible row removed", [](auto &f) { f.table.removeRow(f.rowOf("c")); }, {"aa", "b", "n"}, Expect::Removed, 2},
        {"hidden row removed", [](auto &f) { f.table.removeRow(f.rowOf("y")); },
         {"aa", "b", "n"}, Expect::Nothing},
        {"other category chosen",
         [](auto &f) {
             // After the earlier steps, category 2 holds only d: a was renamed aa and moved to
             // category 1, and y was removed.
             f.category = 2;
             f.model.refilter();
         },
         {"d"}, Expect::Reset},
        {"table cleared", [](auto &f) { f.table.clear(); }, {}, Expect::Reset},
    });

    // The old handler is restored before asserting, so failure output is not swallowed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_modelTestReports.isEmpty()) << g_modelTestReports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TableModelFixture, ReloadAndDestructionReset)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("expr.dat"));
    // Saved before "new" is appended, so loading brings back the four original rows. With no
    // filter or order set, the view follows table order.
    table.save(file);
    add(1, "new");
    EXPECT_EQ(shown(), (QStringList{"m", "a", "c", "x", "new"}));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Loading replaces the rows and resets the model once.
    table.load(file);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(shown(), (QStringList{"m", "a", "c", "x"}));

    auto owned = std::make_unique<Table>(QStringLiteral("Expr"), expressionFields());
    TableModel orphan(owned.get());
    orphan.addFieldColumn(QStringLiteral("Content"));
    // Only Content is given; the table fills in the other fields.
    owned->append({{QStringLiteral("Content"), QStringLiteral("gone soon")}});
    EXPECT_EQ(orphan.rowCount(), 1);
    // Once its table is destroyed, the model reports no rows, and an index for row 0 gives no
    // data.
    owned.reset();
    EXPECT_EQ(orphan.rowCount(), 0);
    EXPECT_FALSE(orphan.data(orphan.index(0, 0)).isValid());
}

} // namespace
