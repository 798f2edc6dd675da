// The exchange data of the bill database: one record per bill of quantities (keyed by the bill's
// Id) with the settings and texts of the bill's data exchange; the delete of every record of a
// bill (part of the bill's delete), and the two file-name routines of the exchange files with
// the extension ".S12" that the CAD keys use. A table object is used by one thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/LayoutTable.h"

namespace kw {

// The record interface of a bill's exchange data.
inline constexpr GUID kIAvaGaebRecordGuid = MakeGuid("{EB333B4B-7C5B-4A16-AB1A-D5DC5795CE28}");

#define KW_TGAEB_FIELDS(F)                                 \
    F(0, Header, 0, 0, TDbRecordHeader)                    \
    F(48, IdLv, DK_L_NULL, 0, le<std::int32_t>)            \
    F(52, Reserve1, 0, 0, ByteArray<30>)                   \
    F(82, Text1, "", 0, ShortString<60>)                   \
    F(143, Reserve2, 0, 0, ByteArray<122>)                 \
    F(265, Vorgabe, "", 0, ShortString<14>)                \
    F(280, Reserve3, 0, 0, ByteArray<252>)                 \
    F(532, Werte1, 0, 0, std::array<le<std::int32_t>, 4>)  \
    F(548, Text2, "", 0, ShortString<60>)                  \
    F(609, Text3, "", 0, ShortString<60>)                  \
    F(670, Text4, "", 0, ShortString<60>)                  \
    F(731, Schalter, 1, 0, ByteBool)                       \
    F(732, Werte2, 0, 0, std::array<le<std::int32_t>, 2>)  \
    F(740, Reserve4, 0, 0, ByteArray<93>)                  \
    F(833, LangText, "", 0, ShortString<100>)              \
    F(934, Reserve5, 0, 0, ByteArray<10>)
KW_RECORD(TGaebRecord, 944, KW_TGAEB_FIELDS);

inline constexpr auto kGaebKeys = MakeRecordKeys<TGaebRecord>(KeyIndex('1', KeyNumber("IdLv", 11)));
static_assert(kGaebKeys.LenIndex('1') == 11 && kGaebKeys.MaxIndex() == '1');

inline constexpr char kTbGaebLetter = 'F';
inline constexpr std::int32_t kTbGaebRecLen = 944;
// The DB record length of the bill database kind.
inline constexpr std::int32_t kLvDbRecLen = 1796;
// The resource text a record's default text (Vorgabe) is filled with when empty.
inline constexpr std::int32_t kGaebVorgabeText = 50430;
// The extension of the exchange files the CAD keys name.
inline constexpr const char* kS12Extension = ".S12";

class TTbGaeb : public TLayoutTable<TGaebRecord, kGaebKeys> {
public:
    TTbGaeb(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbGaeb(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
    }
    const char* ClassName() override { return "TTbGaeb"; }

    // The initial record: null IdLv, the flag at 731 set, Vorgabe the resource text (its first
    // 14 characters).
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // The key handed in: the table gives no keys of its own.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;
    // Both fill an empty Vorgabe with the resource text; both accept every record.
    bool ValidateRecordAfterRead(const void* aDaten) override;
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The upgrade of a legacy record below version 762 (grown to 898 bytes, the fields added
    // then at their initial values) and below 802 (the two old texts swapped into their new
    // places, 901 bytes). Always true.
    bool Convert(std::int32_t aVersion) override;
    // IdLv must name a bill.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbGaeb() override = default;
};

extern const TStdTBClassInfo kTTbGaebClass;

// Deletes every exchange-data record whose key on aIndex begins with aKey in the process-wide
// bill database (nothing for an empty or fill-led key). False when a delete failed or the
// database is not open.
bool DeleteAllGaeb(char aIndex, const string255& aKey);

// "" for ""; FileName without its extension when that is ".S12" (any case); else FileName.
std::string RemoveS12Extension(const std::string& FileName);
// "" for ""; FileName when it has an extension and names an existing file; else FileName with
// ".S12" appended.
std::string AddS12Extension(const std::string& FileName);

}  // namespace kw
