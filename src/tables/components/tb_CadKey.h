// The CAD tables of the quantity database (dfTovan): CAD keys, one text each whose part before
// the first '|' names a CAD project (a drawing file without its ".S12" extension; the rest
// belongs to the application and is kept byte for byte), stored with variable length; and the
// links of a CAD entity of a drawing to such a key. Table objects are used by one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "core/TextSlotTable.h"

namespace kw {

inline constexpr char kTbCadKeyLetter = 'N';
inline constexpr char kTbCadLinkLetter = 'O';

// A CAD key in memory: the 56 stored bytes, then the address of the key's own text buffer
// (TextLen + 1 bytes, zero-terminated) in 8 bytes. Stored, the TextLen text bytes follow the 56.
#define KW_TCADKEY_FIELDS(F)                                 \
    F(0, Header, 0, 0, TDbRecordHeader)                      \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                \
    F(52, TextLen, 0, 0, le<std::int32_t>)                   \
    F(56, TextSlot, 0, 0, ByteArray<8>)
KW_RECORD(TCadKeyRecord, 64, KW_TCADKEY_FIELDS);
inline constexpr std::int32_t kCadKeyFixedLen = 56;

#define KW_TCADLINK_FIELDS(F)                                \
    F(0, Header, 0, 0, TDbRecordHeader)                      \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                \
    F(52, IdEntity, DK_L_NULL, 0, le<std::int32_t>)          \
    F(56, IdDrawing, DK_I_NULL, 0, le<std::int16_t>)         \
    F(58, IdCadKey, DK_L_NULL, 0, le<std::int32_t>)
KW_RECORD(TCadLinkRecord, 62, KW_TCADLINK_FIELDS);

inline constexpr auto kCadKeyKeys = MakeRecordKeys<TCadKeyRecord>(KeyIndex('1', KeyNumber("Id", 11)));
// Index '2': the drawing as a SmallInt (the null drawing gives six fill characters).
inline constexpr auto kCadLinkKeys = MakeRecordKeys<TCadLinkRecord>(
    KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('2', KeyNumber("IdEntity", 11), KeyNumber("IdDrawing", 6)));
static_assert(kCadKeyKeys.LenIndex('1') == 11 && kCadLinkKeys.LenIndex('2') == 17);

// Links stored before this version lack the drawing and are 17 bytes long (legacy header).
inline constexpr std::int32_t kCadLinkDrawingVersion = 777;

// CAD keys (letter 'N'): records of variable length (see TextSlotTable.h), the text behind the
// 56 fixed bytes.
class TTbCadKey : public TTextSlotTable<TCadKeyRecord, kCadKeyKeys, kCadKeyFixedLen, offsetof(TCadKeyRecord, TextLen)> {
public:
    using TTextSlotTable::TTextSlotTable;
    using TStdTbCore::SetKeyFields;
    const char* ClassName() override { return "TTbCadKey"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbCadKey(aDb, aTyp, aDbLen, aTbLen);
    }
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // The CAD project names (UTF-8; the ".S12" extension is dropped, stored as CP1252).
    // Nothing for an empty name. Add stores the name under a new Id.
    void AddCADProjectName(const std::string& CADProjectName);
    // Deletes every key of the project (the part before the first '|' compared ASCII-only
    // without case).
    void DeleteCADProjectName(const std::string& CADProjectName);
    // Renames the project in every key of it, the rest after the first '|' kept; nothing when
    // the two names are equal (with case).
    void ReplaceCADProjectName(const std::string& FromName, const std::string& ToName);
    // The projects named by the keys, each once (ASCII case ignored), with ".S12" added where
    // the name needs it.
    // False for nil and for an empty table (the list then kept); otherwise the list is
    // replaced and the result is whether it holds a name.
    bool GetReferencedDrawingNames(std::vector<std::string>* AList);

    // The text of a key record (its bytes) and its replacement (the buffer reallocated, TextLen set).
    static std::string CadText(const void* aRecord) { return Text(aRecord); }
    static void SetCadText(void* aRecord, const std::string& aText) { SetText(aRecord, aText); }

protected:
    ~TTbCadKey() override = default;

private:
    std::vector<string255> ProjectKeys(const std::string& aName);
};

// CAD links (letter 'O').
class TTbCadLink : public TLayoutTable<TCadLinkRecord, kCadLinkKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbCadLink"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbCadLink(aDb, aTyp, aDbLen, aTbLen);
    }
    // Below kCadLinkDrawingVersion: the 17-byte legacy record becomes 19 bytes, the null drawing
    // at 13 and the CAD key moved behind it.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbCadLink() override = default;
};

extern const TStdTBClassInfo kTTbCadKeyClass;
extern const TStdTBClassInfo kTTbCadLinkClass;

}  // namespace kw
