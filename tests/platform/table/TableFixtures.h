#pragma once

#include "platform/table/Table.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tabletest {

// One field of every type; Name is required and short, so that cutting shows.
inline QList<table::Field> everyTypeFields()
{
    using table::FieldType;
    return {
        {QStringLiteral("id"), FieldType::AutoInc, 0, false, {}, {}},
        {QStringLiteral("Name"), FieldType::String, 10, true, {}, QStringLiteral("Title")},
        {QStringLiteral("Count"), FieldType::Integer, 0, false, 0, {}},
        {QStringLiteral("Note"), FieldType::Memo, 0, false, {}, {}},
        {QStringLiteral("Flag"), FieldType::Boolean, 0, false, false, {}},
        {QStringLiteral("When"), FieldType::DateTime, 0, false, {}, {}},
        {QStringLiteral("Ratio"), FieldType::Float, 0, false, {}, {}},
    };
}

// A folder that goes away with the test, and files written into it byte for byte.
class TableFolder : public ::testing::Test {
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir m_dir;
};

} // namespace tabletest
