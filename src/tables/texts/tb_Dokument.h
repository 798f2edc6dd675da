// The documents of a project (pre-texts, post-texts, free documents, cover sheets, added texts)
// in the bill database: each names its owner by a kind letter and the owner's Id and may point
// to a catalogue document. Its keys, the two key objects of its composed indexes, the upgrade
// of old records, the self-correcting integrity check and the delete of every document of an
// owner that the owners' cascades call. Table objects, key objects and DeleteAllDokument are used
// by one thread; DeleteAllDokument works on GlobalDbLV (and GlobalDbTexte for text headers).
#pragma once

#include <cstdint>

#include "QTypen.h"
#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "c_AvaInterfaces.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a document.
inline constexpr GUID kIAvaDokumentRecordGuid = MakeGuid("{EC26A165-2EA1-4D7B-975B-20FE8B3EA1F6}");

inline constexpr char kTbDokumentLetter = 'I';

// The version whose upgrade copies a document's Id into IdOriginal, and the length of the
// record in its legacy form (5-byte header) after that step.
inline constexpr std::int32_t kDokumentVersion805 = 805;
inline constexpr std::int32_t kDokumentLegacyLength805 = 37;

#define KW_TDOKUMENT_FIELDS(F)                                 \
    F(0, Header, 0, 0, TDbRecordHeader)                        \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                  \
    F(52, IdBezug, DK_L_NULL, 0, le<std::int32_t>)             \
    F(56, KzBezug, ' ', 0, char)                               \
    F(57, SzBezug, DK_I_NULL - 1, 0, le<std::int16_t>)         \
    F(59, IdKatProjekt, DK_L_NULL, 0, le<std::int32_t>)        \
    F(63, IdKatDokument, DK_L_NULL, 0, le<std::int32_t>)       \
    F(67, Typ, 'F', 0, char)                                   \
    F(68, KzKatDokument, 0, 0, std::uint8_t)                   \
    F(69, Reserve1, 0, 0, std::uint8_t)                        \
    F(70, markiert, 0, 0, std::uint8_t)                        \
    F(71, IdOriginal, 0, 0, le<std::int32_t>)                  \
    F(75, Reserve2, 0, 0, ByteArray<5>)
KW_RECORD(TDokumentRecord, 80, KW_TDOKUMENT_FIELDS);

// Indexes '1' and '2' from the field list; '3' and '4' are composed by their key objects
// (markiert is written as a Boolean-state character, which the field list cannot express).
inline constexpr auto kDokumentKeys = MakeRecordKeys<TDokumentRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdBezug", 11), KeyChar("KzBezug"), KeyNumber("SzBezug", 6)));
static_assert(kDokumentKeys.LenIndex('2') == 18);
inline constexpr std::int32_t kDokumentIndex3Length = 30;
inline constexpr std::int32_t kDokumentIndex4Length = 12;

// Assertion texts of the key objects (the index-'4' text is the system's own spelling).
inline constexpr char kTbDokumentIndex3GetInvalidLength[] =
    "TbDokument_Index_3 GetRawRecord returns RawRecord with invalid length";
inline constexpr char kTbDokumentIndex4GetInvalidLength[] =
    "TbDijznent_Index_4 GetRawRecord returns RawRecord with invalid length";
inline constexpr char kTbDokumentSetInvalidLength[] = "TbDokument - RawRecord mit ungültiger Länge";

// The integrity texts of an owner reference that does not fit its kind.
inline constexpr char kDokumentOwnerLostText[] = "ForeignKey: %s=%d ist DefaultValue. Hat aber einen Bezug(%s).";
inline constexpr char kDokumentNoOwnerText[] = "ForeignKey: %s=%d ist nicht DefaultValue. Hat aber keinen Bezug.";

// A key of index '3': owner Id, owner kind, number within the owner, Id, marked state.
struct ITbDokument_Index_3 : ITbIndex {
    static constexpr GUID iid = MakeGuid("{074AC0B8-3FFF-431E-932D-3870C824B027}");
    virtual std::int32_t GetIdBezug() = 0;                    // 8
    virtual void SetIdBezug(std::int32_t Value) = 0;          // 9
    virtual char GetKzBezug() = 0;                            // 10
    virtual void SetKzBezug(char Value) = 0;                  // 11
    virtual std::int16_t GetSzBezug() = 0;                    // 12
    virtual void SetSzBezug(std::int16_t Value) = 0;          // 13
    virtual std::int32_t GetID() = 0;                         // 14
    virtual void SetID(std::int32_t Value) = 0;               // 15
    virtual TBooleanState Getmarkiert() = 0;                  // 16
    virtual void Setmarkiert(TBooleanState Value) = 0;        // 17

protected:
    ~ITbDokument_Index_3() = default;
};

// A key of index '4': Id and marked state.
struct ITbDokument_Index_4 : ITbIndex {
    static constexpr GUID iid = MakeGuid("{EBC31EF1-3ABF-4CEB-B540-35C869E06D82}");
    virtual std::int32_t GetID() = 0;                         // 8
    virtual void SetID(std::int32_t Value) = 0;               // 9
    virtual TBooleanState Getmarkiert() = 0;                  // 10
    virtual void Setmarkiert(TBooleanState Value) = 0;        // 11

protected:
    ~ITbDokument_Index_4() = default;
};

// Documents (letter kTbDokumentLetter).
class TTbDokument : public TLayoutTable<TDokumentRecord, kDokumentKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbDokument"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbDokument(aDb, aTyp, aDbLen, aTbLen);
    }

    char GetMaxIndex() override { return '4'; }
    // 11 for '1', 18 for '2', 30 for '3', 12 for '4', else 0.
    std::int32_t GetLenIndex(char aIndex) override;
    // The key of the record buffer; '3' and '4' through their key objects. "" for another
    // index or without a record buffer.
    string255 KeyString(char aIndex) override;
    // Decodes aKey into the record buffer ('0': the position; '3' and '4' through their key
    // objects, markiert stored as its byte). False for an index other than '0' to '4' or
    // without a record buffer.
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    using TLayoutTable::SetKeyFields;

    // Accepts every record without the base checks (the table has no currency fields).
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Reads the document by aIndex and aFilterKey; one with KzKatDokument 0 first takes its
    // catalogue document (DeleteAllKatDokument on IdKatDokument). Then the document itself
    // through the base delete, whose result is returned.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Below version 805 (and below the database's version) a legacy record shorter than the
    // current layout becomes kDokumentLegacyLength805 bytes: the Id is copied into IdOriginal,
    // the reserved bytes behind it are zero, bytes added by the growth are zero. Always true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The Id against the predecessor's; the owner kind and the owner reference corrected so
    // that they agree (an owner kind with a table keeps only a found owner, a kind without one
    // keeps no owner Id, each correction announced through SetInfo and SetCorrected); the
    // catalogue references and the document kind. Results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // New, empty key objects.
    static ComPtr<ITbDokument_Index_3> Create_Index_3();
    static ComPtr<ITbDokument_Index_4> Create_Index_4();

protected:
    ~TTbDokument() override = default;
};

class TTbDokument_Index_3 : public TInterfacedImpl<ITbDokument_Index_3> {
public:
    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    // The 30-character key; another length fails kTbDokumentIndex3GetInvalidLength.
    string255 GetRawRecord() override;
    // Splits Value (a shorter key gives null parts) after checking its length
    // (kTbDokumentSetInvalidLength).
    void SetRawRecord(const string255& Value) override;
    std::int32_t GetRawLength() override { return kDokumentIndex3Length; }
    char GetToken() override { return '3'; }
    ComPtr<ITbIndex> Clone() override;
    std::int32_t GetIdBezug() override { return FIdBezug; }
    void SetIdBezug(std::int32_t Value) override { FIdBezug = Value; }
    char GetKzBezug() override { return FKzBezug; }
    void SetKzBezug(char Value) override { FKzBezug = Value; }
    std::int16_t GetSzBezug() override { return FSzBezug; }
    void SetSzBezug(std::int16_t Value) override { FSzBezug = Value; }
    std::int32_t GetID() override { return FID; }
    void SetID(std::int32_t Value) override { FID = Value; }
    TBooleanState Getmarkiert() override { return Fmarkiert; }
    void Setmarkiert(TBooleanState Value) override { Fmarkiert = Value; }

private:
    std::int32_t FIdBezug = DK_L_NULL;
    char FKzBezug = DK_FILL_CHAR;
    std::int16_t FSzBezug = DK_I_NULL;
    std::int32_t FID = DK_L_NULL;
    TBooleanState Fmarkiert = TBooleanState::bsUnknown;
};

class TTbDokument_Index_4 : public TInterfacedImpl<ITbDokument_Index_4> {
public:
    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    // The 12-character key; another length fails kTbDokumentIndex4GetInvalidLength.
    string255 GetRawRecord() override;
    // As index '3' (kTbDokumentSetInvalidLength).
    void SetRawRecord(const string255& Value) override;
    std::int32_t GetRawLength() override { return kDokumentIndex4Length; }
    char GetToken() override { return '4'; }
    ComPtr<ITbIndex> Clone() override;
    std::int32_t GetID() override { return FID; }
    void SetID(std::int32_t Value) override { FID = Value; }
    TBooleanState Getmarkiert() override { return Fmarkiert; }
    void Setmarkiert(TBooleanState Value) override { Fmarkiert = Value; }

private:
    std::int32_t FID = DK_L_NULL;
    TBooleanState Fmarkiert = TBooleanState::bsUnknown;
};

extern const TStdTBClassInfo kTTbDokumentClass;

// Deletes every document aFilterKey selects on aIndex (callers pass the owner's key with its
// kind letter on index '2'), the last one first, each through its own delete; before the delete
// of an added text (Typ 'Z') its text headers of the kinds aTextKind1 and aTextKind2 (taken as
// their Windows-1252 bytes) go. True when every selected document went; an empty or fill-led
// key deletes nothing and gives true; false when a delete failed or GlobalDbLV is not open.
bool DeleteAllDokument(char aIndex, const string255& aFilterKey, char16_t aTextKind1, char16_t aTextKind2);

}  // namespace kw
