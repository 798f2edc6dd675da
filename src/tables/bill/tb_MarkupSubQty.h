// The markups of the positions of a bill in the bill-of-quantities database (dfLV): one value per
// position and number, optionally referring to another markup; their keys, defaults, delete and
// integrity checks. Table objects and the unit routine are used by one thread; the routine
// reaches the process-wide database GlobalDbLV.
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a markup line.
inline constexpr GUID kIAvaMarkupSubQtyRecordGuid = MakeGuid("{ED169AC2-655B-4EA0-B307-2C482498E7AB}");

inline constexpr char kTbMarkupSubQtyLetter = 'M';

#define KW_TMARKUPSUBQTY_FIELDS(F)                                    \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(52, KzBezug, DK_FILL_CHAR, 0, char)                             \
    F(53, IDBezug, DK_L_NULL, 0, le<std::int32_t>)                    \
    F(57, SzBezug, DK_W_NULL, 0, le<std::uint16_t>)                   \
    F(59, IdRef, DK_L_NULL, 0, le<std::int32_t>)                      \
    F(63, Wert, 0.0, 0, le<double>)
KW_RECORD(TMarkupSubQtyRecord, 71, KW_TMARKUPSUBQTY_FIELDS);

inline constexpr auto kMarkupSubQtyKeys = MakeRecordKeys<TMarkupSubQtyRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyChar("KzBezug"), KeyNumber("IDBezug", 11), KeyNumber("SzBezug", 6)));
static_assert(kMarkupSubQtyKeys.LenIndex('2') == 18);

// Markups of positions (letter 'M').
class TTbMarkupSubQty : public TLayoutTable<TMarkupSubQtyRecord, kMarkupSubQtyKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbMarkupSubQty"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbMarkupSubQty(aDb, aTyp, aDbLen, aTbLen);
    }
    // No currency fill and no base checks.
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // An empty key or one starting with the fill character deletes nothing (false); otherwise
    // the base delete.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;

    // The Id, the kind with its position and the referred markup; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbMarkupSubQty() override = default;
};

extern const TStdTBClassInfo kTTbMarkupSubQtyClass;

// Deletes every markup aFilterKey selects on aIndex (on GlobalDbLV). True unless a delete
// failed; an empty key or one starting with the fill character deletes nothing and gives true.
bool DeleteAllMarkupSubQty(char aIndex, const string255& aFilterKey);

}  // namespace kw
