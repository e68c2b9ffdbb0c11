/*
 * Gives each filter test its own temporary data folder, with filter tables opened there and a
 * TFilter built on them. reopen, which SetUp calls, can rebuild both for another program or write
 * mode. The helpers append and post category and expression rows and return their ids. addExpr
 * also marks the filter's cache stale.
 */
#pragma once

#include "filter/Filter.h"
#include "filter/FilterTables.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A data folder of its own with freshly opened filter tables and a filter object.
class FilterFixture : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }

    void reopen(filter::Program program = filter::Program::Desktop,
                filter::WriteMode mode = filter::WriteMode::Immediate)
    {
        // The filter is built on *tables, so it is dropped before the tables it was built on are
        // replaced.
        filterObject.reset();
        tables = std::make_unique<filter::FilterTables>(dir.path(), program, mode);
        tables->open();
        filterObject = std::make_unique<filter::TFilter>(*tables);
    }

    QString path(const QString &file) const { return QDir(dir.path()).filePath(file); }

    // Appends a category row, posts it, and returns the new row's id.
    qint64 addCategory(const QString &name, int action = filter::ActionKill)
    {
        const int row = tables->category.append(
            {{QStringLiteral("NameCategory"), name}, {QStringLiteral("idAction"), action}});
        tables->post(tables->category);
        return tables->category.id(row);
    }

    qint64 addExpr(qint64 category, int rule, const QString &fields, const QString &content,
                   bool caseMatch = true)
    {
        const int row = tables->expr.append({{QStringLiteral("idFilter"), category},
                                             {QStringLiteral("idRule"), rule},
                                             {QStringLiteral("Fields"), fields},
                                             {QStringLiteral("Content"), content},
                                             {QStringLiteral("CaseMatch"), caseMatch}});
        tables->post(tables->expr);
        // Marks the filter's cache stale so the expression just posted is used on the next run.
        filterObject->setCacheStale();
        return tables->expr.id(row);
    }

    qint64 hits(table::Table &table, qint64 id)
    {
        return table.integer(table.rowOfId(id), QStringLiteral("Hits"));
    }

    // Declared first and therefore destroyed last, after the tables and filter that use the
    // folder.
    QTemporaryDir dir;
    std::unique_ptr<filter::FilterTables> tables;
    std::unique_ptr<filter::TFilter> filterObject;
};

// Built-in rule ids.
enum Rule {
    // Numbered from 1 in order, so ContainsWord is 2 and IsUppercase is 11.
    Contains = 1, ContainsWord, DoesNotContain, Equals, StartWith, DoesNotStartWith, EndWith,
    DoesNotEndWith, IsBlank, IsMissing, IsUppercase
};
