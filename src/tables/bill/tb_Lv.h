// The table of bill-of-quantities headers (one record t_Lv_DB_VERSION_201601 per bill of a
// project): defaults of a new bill, project values filled in before every write, keys on Id,
// project number and both with the line kind, the delete of a bill with what belongs to it,
// the upgrade of old stored versions and the currency pass. A table object is used by one
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LvRecordLayout.h"
#include "RecordKeys.h"
#include "c_AvaInterfaces.h"
#include "c_StdTbCore.h"
#include "std_tb.h"

namespace kw {

inline constexpr std::int32_t kTbLvRecLen = static_cast<std::int32_t>(kLvRecordSize);

// Index '1': FId; '2': SzPrj; '3': SzPrj, FId and the line kind.
inline constexpr auto kLvKeys = MakeRecordKeys<t_Lv_DB_VERSION_201601>(
    KeyIndex('1', KeyNumber("FId", 11)),
    KeyIndex('2', KeyNumber("SzPrj", 11)),
    KeyIndex('3', KeyNumber("SzPrj", 11), KeyNumber("FId", 11), KeyChar("Zeilenart")));
static_assert(kLvKeys.LenIndex('1') == 11 && kLvKeys.LenIndex('2') == 11 && kLvKeys.LenIndex('3') == 23);

// Assertion texts.
inline constexpr char kTbLvSetKeyInvalidIndex[] = "TTfLV.SetKey invalid index";
inline constexpr char kTbLvGetKeyStringInvalidIndex[] = "TTbLV.GetKeyString invalid index";
inline constexpr char kTbLvIndex3SetInvalidLength[] = "TbLV - RawRecord mit ungültiger Länge";
inline constexpr char kTbLvIndex3GetInvalidLength[] = "TbLV_Index_3 GetRawRecord returns RawRecord with invalid length";

// The kinds of a bill's short texts, its text headers and its access rights in their tables.
inline constexpr char kLvShortTextKinds[] = {'1', '2', '3', '4', '5', '6', 'L'};
inline constexpr char kLvTextHeaderKind = 'C';
inline constexpr char kLvAccessRightKind = 'L';

// The folder below a project folder whose files belong to a bill's model import (+ the Id).
inline constexpr char kLvImportFolder[] = "Bim-Lv-Container/Import/";

// Stored record lengths of the legacy form (5-byte header) after each upgrade step, and the
// stored versions below which each step runs.
inline constexpr std::int32_t kLvLegacyLength700 = 615;
inline constexpr std::int32_t kLvLegacyLength805 = 1749;

class TTbLV : public TStdTbCore {
public:
    // The letter and both lengths come from the caller (the table registry).
    TTbLV(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen);

    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override;
    const char* ClassName() override { return "TTbLV"; }

    char GetMaxIndex() override { return kLvKeys.MaxIndex(); }
    // 11 for '1' and '2', 23 for '3', else 0.
    std::int32_t GetLenIndex(char aIndex) override { return kLvKeys.LenIndex(aIndex); }
    // The key of the current record; "" without a current record. An index other than '0' to
    // '3' fails the assertion kTbLvGetKeyStringInvalidIndex ('0', the record position, has no
    // key text).
    string255 KeyString(char aIndex) override;
    // False without a current record buffer; '0' sets the position field from LastRecPos, '1' to
    // '3' decode the key into FId, SzPrj and Zeilenart. Another index fails the assertion
    // kTbLvSetKeyInvalidIndex and gives false.
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    using TStdTbCore::SetKeyFields;

    // A new bill: every field's initial value (Datum today); the base writes the header.
    void InitRecord(void* aDaten) override;
    void NotUsedInitRec(void* aDaten) { InitRecord(aDaten); }
    // The same over a caller's buffer of Size bytes without a table object: the record header
    // and fields beyond Size are left alone.
    static void InitLvRecord(std::uint8_t* aRecord, std::size_t Size);

    // With an active project: the markers of the record (currencies -1, Booleans 0x80, VAT
    // -1.0, step widths -1, empty PosMaske and GwlEinheit, empty GUID) get the database's
    // currency and the project's values. Without one nothing changes. Always true.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;

    // Deletes the bill aFilterKey on aIndex with what belongs to it: reads it; when aFilterKey is
    // a whole index-'1' key (the Id), deletes the bill's short texts (kinds kLvShortTextKinds),
    // documents (owner kind 'L'), bidders (each with its offer lines), text headers (kind
    // kLvTextHeaderKind), contracts and invoices (each with its own cascade) and measurement sheets (each with its measurements)
    // keyed by it, and, for a bill read with an Id, its access rights (kind kLvAccessRightKind);
    // removes the files of its import folder (only for a bill read with an Id); then the record
    // itself. Only the delete of the record decides the result; the other steps never stop it.
    // An empty key or one starting with the fill character deletes nothing and gives true.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;

    // kCurrencyConvertVersion: IdWae := the database's target currency, every amount through
    // the database's AssignCurrency. Any other version: the upgrade steps of the record in its
    // legacy form (5-byte header) up to stored version 805 (length 1749). Always true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The integrity checks of one bill (both record objects must offer IAvaLvRecord, else
    // nothing happens): the Id against the predecessor's, the references to the CAD link and
    // the locality tables, the codes; each result is stored back into the record.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // A new, empty index-'3' key object.
    static ComPtr<ITbLV_Index_3> Create_Index_3();
    // For AIndex '3': adds the project number, the Id and the line kind of AKey (UTF-8) to
    // AStrings; any other index or a nil AStrings adds nothing.
    static void DecodeKey(const std::string& AKey, char AIndex, std::vector<std::string>* AStrings);

    // The record buffer as the header record (a copy) and back.
    t_Lv_DB_VERSION_201601 Record() { return RecordAs<t_Lv_DB_VERSION_201601>(); }
    void SetRecord(const t_Lv_DB_VERSION_201601& r) { SetRecordAs(r); }

protected:
    ~TTbLV() override = default;

private:
    std::size_t RecordBytes();
    void CurrencyPass();
    void UpgradeLegacy(std::int32_t aVersion);
    // The legacy record grows to NewLength: the added bytes zeroed, TbVarRecLen and the length
    // field set.
    std::uint8_t* GrowLegacy(std::int32_t NewLength);
};

// The key object of index '3': SzPrj, ID and Zeilenart (new: null, null, the fill character).
class TTbLV_Index_3 : public TInterfacedImpl<ITbLV_Index_3> {
public:
    HRESULT QueryInterface(const GUID& riid, void** obj) override;

    // The 23-character key; another length fails the assertion kTbLvIndex3GetInvalidLength.
    string255 GetRawRecord() override;
    // Splits the key (a shorter key gives null parts); a length other than 23 fails the
    // assertion kTbLvIndex3SetInvalidLength first.
    void SetRawRecord(const string255& Value) override;
    std::int32_t GetRawLength() override { return kLvKeys.LenIndex('3'); }
    char GetToken() override { return '3'; }
    ComPtr<ITbIndex> Clone() override;
    std::int32_t GetSzPrj() override { return FSzPrj; }
    void SetSzPrj(std::int32_t Value) override { FSzPrj = Value; }
    std::int32_t GetID() override { return FID; }
    void SetID(std::int32_t Value) override { FID = Value; }
    char GetZeilenart() override { return FZeilenart; }
    void SetZeilenart(char Value) override { FZeilenart = Value; }

private:
    std::int32_t FSzPrj = DK_L_NULL;
    std::int32_t FID = DK_L_NULL;
    char FZeilenart = DK_FILL_CHAR;
};

// The table class as the table registry keeps it.
extern const TStdTBClassInfo kTTbLVClass;

}  // namespace kw
