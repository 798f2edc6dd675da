// The structure tree of a bill of quantities in the bill database: one entry per section or
// description with its bill, parent section, sort numbers and kind; the key object of its
// index '4', the delete of an entry with what hangs at it and the delete of every entry of a
// bill (part of the bill's delete). A table object and a key object are used by one thread.
#pragma once

#include <cstdint>

#include "c_AvaInterfaces.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a structure entry.
inline constexpr GUID kIAvaStrukturRecordGuid = MakeGuid("{A12B73B1-0B53-43DF-A2A3-1E773C629446}");

#define KW_TSTRUKTUR_FIELDS(F)                            \
    F(0, Header, 0, 0, TDbRecordHeader)                   \
    F(48, IdLv, DK_L_NULL, 0, le<std::int32_t>)           \
    F(52, LfdNr, 0, 0, le<std::int32_t>)                  \
    F(56, ZuBg, 0, 0, le<std::int32_t>)                   \
    F(60, SzBg, 0, 0, le<std::int32_t>)                   \
    F(64, ZuPos, 0, 0, le<std::int32_t>)                  \
    F(68, SzPos, 0, 0, le<std::int32_t>)                  \
    F(72, IdBgBeschr, DK_L_NULL, 0, le<std::int32_t>)     \
    F(76, KzBgBeschr, 'P', 0, char)
KW_RECORD(TStrukturRecord, 77, KW_TSTRUKTUR_FIELDS);

// '1': the section or description; '2': bill and running number; '3': bill, kind and the place
// in the tree; '4': bill and the place in the tree.
inline constexpr auto kStrukturKeys = MakeRecordKeys<TStrukturRecord>(
    KeyIndex('1', KeyNumber("IdBgBeschr", 11)),
    KeyIndex('2', KeyNumber("IdLv", 11), KeyNumber("LfdNr", 11)),
    KeyIndex('3', KeyNumber("IdLv", 11), KeyChar("KzBgBeschr"), KeyNumber("ZuBg", 11), KeyNumber("SzBg", 11),
             KeyNumber("ZuPos", 11), KeyNumber("SzPos", 11)),
    KeyIndex('4', KeyNumber("IdLv", 11), KeyNumber("ZuBg", 11), KeyNumber("SzBg", 11), KeyNumber("ZuPos", 11),
             KeyNumber("SzPos", 11)));
static_assert(kStrukturKeys.LenIndex('1') == 11 && kStrukturKeys.LenIndex('2') == 22 &&
              kStrukturKeys.LenIndex('3') == 56 && kStrukturKeys.LenIndex('4') == 55 &&
              kStrukturKeys.MaxIndex() == '4');

inline constexpr char kTbStrukturLetter = 'C';
inline constexpr std::int32_t kTbStrukturRecLen = 77;
// ZuBg of an entry at the root of the tree.
inline constexpr std::int32_t kStrukturRoot = DK_L_NULL - 1;
// The kind of an entry that is a section; every other kind is a description.
inline constexpr char kStrukturSection = 'B';

// Assertion texts of the index-'4' key object.
inline constexpr char kStrukturIndex4SetInvalidLength[] = "TbStruktur - RawRecord mit ungültiger Länge";
inline constexpr char kStrukturIndex4GetInvalidLength[] =
    "TTbStruktur_Index_4 GetRawRecord returns RawRecord with invalid length";

// The integrity hint of a root entry.
inline constexpr char kStrukturRootHint[] =
    "\r\n      Hinweis: ZuBg = DK_L_NULL-1 -> IdBgBeschr ist Root -> kein Fehler!";

// A key of index '4' of the structure table: bill, parent section, section sort number, parent
// position, position sort number. Methods in their slot order (ITbIndex holds 0-7).
struct ITbStruktur_Index_4 : ITbIndex {
    static constexpr GUID iid = MakeGuid("{9B3330B0-07B9-4B96-B55F-9DB2C80D71EA}");
    virtual std::int32_t GetIdLv() = 0;                 // 8
    virtual std::int32_t GetSzBg() = 0;                 // 9
    virtual std::int32_t GetSzPos() = 0;                // 10
    virtual std::int32_t GetZuBg() = 0;                 // 11
    virtual std::int32_t GetZuPos() = 0;                // 12
    virtual void SetIdLv(std::int32_t Value) = 0;       // 13
    virtual void SetSzBg(std::int32_t Value) = 0;       // 14
    virtual void SetSzPos(std::int32_t Value) = 0;      // 15
    virtual void SetZuBg(std::int32_t Value) = 0;       // 16
    virtual void SetZuPos(std::int32_t Value) = 0;      // 17

protected:
    ~ITbStruktur_Index_4() = default;
};

class TTbStruktur : public TLayoutTable<TStrukturRecord, kStrukturKeys> {
public:
    TTbStruktur(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbStruktur(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
    }
    const char* ClassName() override { return "TTbStruktur"; }

    // Accepts every record unchanged.
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // By a whole index-'1' key: deletes what hangs at the entry (its measurements), then the
    // entry through the base delete, whose result is returned; the other steps never change it.
    // By any other key: the entry it reads is deleted so by its own Id; an entry not found (or
    // without an Id) only goes to the base delete, nothing else is touched.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // In order: the entry's Id against the predecessor's, the bill, the parent section (null
    // value 0; a root entry gets the hint kStrukturRootHint instead), the section or
    // description named, the kind; each answer stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // A new key object of index '4', every part null.
    static ComPtr<ITbStruktur_Index_4> Create_Index_4();

protected:
    ~TTbStruktur() override = default;
};

// The key object of index '4' (new: every part DK_L_NULL).
class TTbStruktur_Index_4 : public TInterfacedImpl<ITbStruktur_Index_4> {
public:
    HRESULT QueryInterface(const GUID& riid, void** obj) override;

    // The 55-character key; another length fails the assertion kStrukturIndex4GetInvalidLength.
    string255 GetRawRecord() override;
    // Splits the key into its five parts (a part beyond the end of a shorter key is null); a key
    // longer than 55 characters fails the assertion kStrukturIndex4SetInvalidLength first.
    void SetRawRecord(const string255& Value) override;
    std::int32_t GetRawLength() override { return kStrukturKeys.LenIndex('4'); }
    char GetToken() override { return '4'; }
    ComPtr<ITbIndex> Clone() override;
    std::int32_t GetIdLv() override { return FIdLv; }
    std::int32_t GetSzBg() override { return FSzBg; }
    std::int32_t GetSzPos() override { return FSzPos; }
    std::int32_t GetZuBg() override { return FZuBg; }
    std::int32_t GetZuPos() override { return FZuPos; }
    void SetIdLv(std::int32_t Value) override { FIdLv = Value; }
    void SetSzBg(std::int32_t Value) override { FSzBg = Value; }
    void SetSzPos(std::int32_t Value) override { FSzPos = Value; }
    void SetZuBg(std::int32_t Value) override { FZuBg = Value; }
    void SetZuPos(std::int32_t Value) override { FZuPos = Value; }

private:
    std::int32_t FIdLv = DK_L_NULL;
    std::int32_t FZuBg = DK_L_NULL;
    std::int32_t FSzBg = DK_L_NULL;
    std::int32_t FZuPos = DK_L_NULL;
    std::int32_t FSzPos = DK_L_NULL;
};

extern const TStdTBClassInfo kTTbStrukturClass;

// Deletes every structure entry whose key on aIndex begins with aKey in the process-wide bill
// database, each by its section or description (index '1') through the entry's own delete.
// Nothing for an empty or fill-led key. On another index than '1' the database's write lock is
// held once over the whole run when more than kDeleteAllBatchThreshold entries match. False
// when a delete failed (the remaining entries stay) or the database is not open.
bool DeleteAllStruktur(char aIndex, const string255& aKey);

}  // namespace kw
