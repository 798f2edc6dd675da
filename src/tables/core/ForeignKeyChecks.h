// The foreign-key checks of the tables' integrity runs as rows: per referencing field of a record
// the database kind and table class it names, whether a missing reference is reported, and the
// name the checker shows. A table declares its rows once over its record's field list and runs
// them in its DoValidateRecord. Constant data; the check runs on the thread of the run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "QTypen.h"
#include "RecordLayout.h"
#include "std_tb.h"

namespace kw {

// One foreign key as a table declares it.
struct TForeignKeyRow {
    const char* Field;              // an Integer or SmallInt field of the record
    TAvaDBFileTyp Kind;             // the database kind of the referenced table
    const TStdTBClassInfo* Class;   // the referenced table class
    bool Required = false;          // a null reference is reported (IsNullKey) after the check
    const char* Name = nullptr;     // the name the checker shows; the field's name when nil
};

// A row resolved against the record's layout.
struct TForeignKey {
    TForeignKeyRow Row;
    std::uint32_t Offset = 0;
    bool SmallInt = false;  // a SmallInt field (null DK_I_NULL), else an Integer (null DK_L_NULL)
};

namespace detail {
// Called only where a check fails (see RecordLayout.h).
void ForeignKeys_row_names_no_field_of_the_record();
void ForeignKeys_field_is_no_Integer_or_SmallInt();
}  // namespace detail

// The rows of record R resolved once; an unknown field or one of another kind stops the build.
template <detail::DeclaredRecord R, std::size_t N>
consteval std::array<TForeignKey, N> MakeForeignKeys(const TForeignKeyRow (&Rows)[N])
{
    std::array<TForeignKey, N> keys{};
    const std::span<const TFieldDesc> fields = RecordFields<R>();
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t at = FieldIndex(fields, Rows[i].Field);
        if (at == fields.size() || fields[at].Count != 1) detail::ForeignKeys_row_names_no_field_of_the_record();
        if (fields[at].Kind != TFieldKind::fkInteger && fields[at].Kind != TFieldKind::fkSmallInt)
            detail::ForeignKeys_field_is_no_Integer_or_SmallInt();
        keys[i] = {Rows[i], fields[at].Offset, fields[at].Kind == TFieldKind::fkSmallInt};
    }
    return keys;
}

// Runs the rows in order over the record bytes: each field := DataCheck's CheckForeignKey of it
// (its null value, the row's database kind and class); a required row then asks IsNullKey. The
// caller has checked that aRecord holds the whole layout.
void CheckForeignKeys(IDataCheck* DataCheck, std::uint8_t* aRecord, std::span<const TForeignKey> aKeys);

}  // namespace kw
