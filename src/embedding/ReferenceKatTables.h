// The reference embedding program's choices for the catalogue and price databases: the price
// levels' letter, and its table 'T' of the catalogue database (dfKat): records of
// 64 bytes that name a catalogue description by the Integer at 56, several per description; the
// library reads only that Integer and index '1' (it as 11 digits). Table objects are used by one
// thread.
#pragma once

#include <cstdint>

#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The letter the embedding gives the price levels in the price database (dfQPR), whose records
// are kEmbDefaultRecordLength long there.
inline constexpr char kRefPrNiveauLetter = 'A';

#define KW_TKATTABLET_FIELDS(F)                       \
    F(0, Header, 0, 0, TDbRecordHeader)               \
    F(48, Reserve1, 0, 0, ByteArray<8>)               \
    F(56, IdBeschr, DK_L_NULL, 0, le<std::int32_t>)   \
    F(60, Reserve2, 0, 0, ByteArray<4>)
KW_RECORD(TKatTableTRecord, 64, KW_TKATTABLET_FIELDS);

// Index '1' is not unique: every record of a description has its key.
inline constexpr auto kKatTableTKeys = MakeRecordKeys<TKatTableTRecord>(KeyIndex('1', KeyNumber("IdBeschr", 11)));

class TReferenceKatTableT : public TLayoutTable<TKatTableTRecord, kKatTableTKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TReferenceKatTableT"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TReferenceKatTableT(aDb, aTyp, aDbLen, aTbLen);
    }
    // A write with an empty key adds a record under the key of its own IdBeschr; another key
    // stays as given.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;

protected:
    ~TReferenceKatTableT() override = default;
};

extern const TStdTBClassInfo kTReferenceKatTableTClass;

}  // namespace kw
