// The table files of both programs: a hostile file either loads into rows that fit their
// fields or is refused with a file error, and the table is then unchanged.
#include "fuzz/FuzzInput.h"
#include "platform/table/Table.h"

namespace {

QList<table::Field> fields()
{
    using table::FieldType;
    auto field = [](const char *name, FieldType type, int size = 0, bool required = false) {
        return table::Field{QString::fromLatin1(name), type, size, required, {}, {}};
    };
    return {field("id", FieldType::AutoInc), field("name", FieldType::String, 20, true),
            field("count", FieldType::Integer), field("note", FieldType::Memo), field("flag", FieldType::Boolean),
            field("when", FieldType::DateTime), field("share", FieldType::Float)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const QString path = fuzzing::writeScratchFile(QStringLiteral("fuzz.dat"), input.rest());

    table::Table loaded(QStringLiteral("Fuzz"), fields());
    loaded.append({{QStringLiteral("name"), QStringLiteral("before")}});
    try {
        loaded.load(path);
    } catch (const table::FileError &) {
        fuzzing::check(loaded.rowCount() == 1 && loaded.text(0, QStringLiteral("name")) == QLatin1String("before"),
                       "a refused file changed the table");
        return 0;
    }
    for (int row = 0; row < loaded.rowCount(); ++row) {
        (void)loaded.id(row);
        for (const table::Field &field : loaded.fields())
            (void)loaded.text(row, field.name);
    }
    try {
        (void)table::readFieldNames(path);
    } catch (const table::FileError &) {
    }
    return 0;
}
