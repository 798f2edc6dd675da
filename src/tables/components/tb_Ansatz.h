// The free formula texts of the formula database (dfAnsatz): one text of up to 4091 characters
// per owner (partial service, variable, component or deduction) and partial quantity, stored
// as a record of variable length (the fixed part and the text up to its NUL). Their keys,
// defaults, number format, upgrade, integrity check and the routines the owners' cascades call.
// Table objects and routines are used by one thread; the routines reach the process-wide
// databases GlobalDbAnsatz and GlobalDbAnsatzKat.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "components/FormulaNumberFormat.h"
#include "components/tb_RebAnsatz.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbAnsatzLetter = 'B';
// The room for the text and its NUL; a stored text without NUL in it is cut to one less.
inline constexpr std::int32_t kAnsatzTextRoom = 4092;
// The first version whose formulas need not be re-attached to their owners.
inline constexpr std::int32_t kAnsatzReattachVersion = 727;
// The version that added the partial quantity to the key.
inline constexpr std::int32_t kAnsatzTeilmengeVersion = 719;
// The first command-line parameter that has the upgrade replace '%' and the umlauts.
inline constexpr char kAnsatzPlainTextSwitch[] = "ZXQWBSP";
// The record interface of a formula text.
inline constexpr GUID kIAvaAnsatzRecordGuid = MakeGuid("{3DF85911-B546-400C-BCE9-A071E3547AA8}");
inline constexpr char kAnsatzKzBezugCodes[] = "T=Teilleistung, V=Variable, B=Bauteil, A=Abzug ";

#define KW_TANSATZ_FIELDS(F)                               \
    F(0, Header, 0, 0, TDbRecordHeader)                    \
    F(48, IdBezug, DK_L_NULL, 0, le<std::int32_t>)         \
    F(52, KzBezug, DK_FILL_CHAR, 0, char)                  \
    F(53, IdTeilmenge, DK_L_NULL, 0, le<std::int32_t>)     \
    F(57, Ansatz, 0, 0, ByteArray<kAnsatzTextRoom>)
KW_RECORD(TAnsatzRecord, 4149, KW_TANSATZ_FIELDS);
// The stored record without text: header, key fields and the NUL.
inline constexpr std::int32_t kAnsatzEmptyLen = static_cast<std::int32_t>(offsetof(TAnsatzRecord, Ansatz)) + 1;

inline constexpr auto kAnsatzKeys = MakeRecordKeys<TAnsatzRecord>(
    KeyIndex('1', KeyNumber("IdBezug", 11), KeyChar("KzBezug"), KeyNumber("IdTeilmenge", 11)));
static_assert(kAnsatzKeys.LenIndex('1') == 23);

// Formula texts (letter 'B'). In memory a record is the whole 4149 bytes; stored it is
// kAnsatzEmptyLen + the text length.
class TTbAnsatz : public TFormulaNumberFormat<TLayoutTable<TAnsatzRecord, kAnsatzKeys>> {
public:
    using TFormulaNumberFormat::TFormulaNumberFormat;
    using TStdTbCore::SetKeyFields;
    const char* ClassName() override { return "TTbAnsatz"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbAnsatz(aDb, aTyp, aDbLen, aTbLen);
    }
    bool IsVarRec() override { return true; }
    // kAnsatzEmptyLen while the record buffer's length field holds -1, else kAnsatzEmptyLen +
    // the text length of the record buffer.
    std::int32_t TbRecLen() override;
    // Every field's initial value over the whole in-memory record.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, kRecLen); }
    // To the caller's record: the fixed part and the text with its NUL, the text in the
    // locale's separators. From it (only for a key
    // taken from the record): the record buffer's length becomes kAnsatzEmptyLen + the text
    // length, and that much is copied. The text ends at its NUL within kAnsatzTextRoom bytes and
    // the bytes the source holds; without one it is cut to kAnsatzTextRoom - 1 characters.
    void DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex) override;
    // Keys over the fixed part (a short record is shorter than the in-memory layout).
    string255 KeyString(char aIndex) override;
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    // The key given, unchanged: texts are keyed by their owner.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    // Only a key longer than 11 characters not starting with the fill character deletes: under
    // the database's write lock, through the base, whose result is returned. Another key deletes
    // nothing: false.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // AnsaetzeUmhaengen := aVersion < kAnsatzReattachVersion; below kAnsatzTeilmengeVersion the
    // partial quantity (null) is inserted behind the owner kind (legacy offset 10; a stored
    // length outside a legacy record's is refused). Then, when the first command-line parameter is
    // exactly kAnsatzPlainTextSwitch, every '%' of the text becomes '$' and the CP1252 umlauts
    // become their plain letters.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The owner by its kind and the partial quantity; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // Whether the last upgrade came from a version whose formulas have to be re-attached.
    bool AnsaetzeUmhaengen() const { return FAnsaetzeUmhaengen; }

    // The text length of a record of aSize bytes: the position of its NUL within
    // kAnsatzTextRoom and aSize; without one kAnsatzTextRoom - 1 (0 for a record without text).
    static std::int32_t TextLength(const std::uint8_t* aRecord, std::int32_t aSize);

protected:
    ~TTbAnsatz() override = default;
    void SwapFormulaText(std::uint8_t* aRecord, std::size_t aSize, TNumberTextSwap aSwap) override;
    std::size_t CallerRecordSize() override { return sizeof(TAnsatzRecord); }

private:
    bool FAnsaetzeUmhaengen = false;
};

extern const TStdTBClassInfo kTTbAnsatzClass;

// Deletes every formula text aFilterKey selects on aIndex, on GlobalDbAnsatz resp.
// GlobalDbAnsatzKat. True unless a delete failed; an empty key or one starting with the fill
// character deletes nothing and gives true.
bool DeleteAllAnsatz(char aIndex, const string255& aFilterKey);
bool DeleteAllKatAnsatz(char aIndex, const string255& aFilterKey);

}  // namespace kw
