// The companies of the address book (database kind dfQOffice; letter and DB record length come
// from the table registry): names, type, QM and company-data references and an identity GUID;
// the comparison that decides whether an update changes a company, and the company's delete
// with its QM record and company data. A table object is used by one thread; the delete
// reaches GlobalDbQOffice.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a company (a GUID of our own).
inline constexpr GUID kIAvaQFirmaRecordGuid = MakeGuid("{C19C86AD-119D-471B-817D-3618D7F07342}");

#define KW_TQFIRMA_FIELDS(F)                              \
    F(0, Header, 0, 0, TDbRecordHeader)                   \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)             \
    F(52, SortNr, 64000, 0, le<std::int32_t>)             \
    F(56, Text1, "", 0, ShortString<80>)                  \
    F(137, Text2, "", 0, ShortString<40>)                 \
    F(178, Text3, "", 0, ShortString<40>)                 \
    F(219, Text4, "", 0, ShortString<40>)                 \
    F(260, Typ_ID, DK_L_NULL, 0, le<std::int32_t>)        \
    F(264, Kz1, 0, 0, std::uint8_t)                       \
    F(265, Zahl1, 0, 0, le<std::int32_t>)                 \
    F(269, IdIntern1, DK_L_NULL, 0, le<std::int32_t>)     \
    F(273, FirmaQM_ID, DK_L_NULL, 0, le<std::int32_t>)    \
    F(277, Text5, "", 0, ShortString<80>)                 \
    F(358, Text6, "", 0, ShortString<20>)                 \
    F(379, Zahl2, 0, 0, le<std::int32_t>)                 \
    F(383, Text7, "", 0, ShortString<80>)                 \
    F(464, FirmaNB_ID, DK_L_NULL, 0, le<std::int32_t>)    \
    F(468, Text8, "", 0, ShortString<20>)                 \
    F(489, Text9, "", 0, ShortString<40>)                 \
    F(530, Text10, "", 0, ShortString<40>)                \
    F(571, Kz2, 0, 0, std::uint8_t)                       \
    F(572, Kz3, 0, 0, std::uint8_t)                       \
    F(573, Kz4, 0, 0, std::uint8_t)                       \
    F(574, Kz5, 0, 0, std::uint8_t)                       \
    F(575, Reserve1, 0, 0, ByteArray<60>)                 \
    F(635, Zahl3, 0, 0, le<std::int32_t>)                 \
    F(639, Text11, "", 0, ShortString<41>)                \
    F(681, Guid, 0, 0, LeGuid)                            \
    F(697, Reserve2, 0, 0, ByteArray<7>)
KW_RECORD(t_QFirma, 704, KW_TQFIRMA_FIELDS);

inline constexpr auto kQFirmaKeys = MakeRecordKeys<t_QFirma>(KeyIndex('1', KeyNumber("Id", 11)));

class TTbQFirma : public TLayoutTable<t_QFirma, kQFirmaKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbQFirma"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbQFirma(aDb, aTyp, aDbLen, aTbLen);
    }
    // The field list's values and a new Guid.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // Every company is written as it comes.
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // True when the two DB records agree in Id, SortNr, Text1..Text10, Typ_ID, Kz1, Zahl1,
    // Zahl2, IdIntern1, FirmaQM_ID, FirmaNB_ID and Guid (a text by its length and its
    // characters). Kz2..Kz5, Zahl3, Text11 and the reserves do not count: an update that
    // changes only those writes nothing and answers the key.
    bool IsEqualRecord(const void* A, const void* B) override;
    // aFilterKey is the company's 11-digit Id. Its company data (index '2') and its QM record
    // (the same Id) go first, whatever those deletes answer; then the company through the base
    // delete, whose result is returned.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Nothing to convert: true.
    bool Convert(std::int32_t) override { return true; }
    using TStdTbCore::Convert;
    // The Id announced and checked against the predecessor's; the type, QM and company-data
    // references; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbQFirma() override = default;
};

extern const TStdTBClassInfo kTTbQFirmaClass;

}  // namespace kw
