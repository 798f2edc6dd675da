// The common part of a table whose record is declared with KW_RECORD and whose indexes are
// declared with MakeRecordKeys: key lengths, key texts, key decoding, the highest index, the
// initial record and typed access to the record buffer come from those two tables. Concrete
// tables derive from it and override what their layout does not say. A table object is used by
// one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <initializer_list>
#include <span>
#include <string_view>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "c_StdTbCore.h"
#include "std_tb.h"

namespace kw {

// TRecord: the stored record; Keys: its MakeRecordKeys table.
template <class TRecord, const auto& Keys>
class TLayoutTable : public TStdTbCore {
public:
    using Record_t = TRecord;
    static constexpr std::int32_t kRecLen = static_cast<std::int32_t>(sizeof(TRecord));

    using TStdTbCore::TStdTbCore;
    using TStdTbCore::SetKeyFields;

    // The parts of aIndex as the layout declares them; empty for an unknown index.
    static std::span<const TKeyPart> KeyPartsOf(char aIndex) { return Keys.PartsOf(aIndex); }
    char GetMaxIndex() override { return Keys.MaxIndex(); }
    std::int32_t GetLenIndex(char aIndex) override { return Keys.LenIndex(aIndex); }
    // The key of aIndex built from the record buffer; "" for an unknown index.
    string255 KeyString(char aIndex) override
    {
        return GetDbRecord() ? Keys.KeyString(GetDbRecord(), RecordBytes(), aIndex) : string255{};
    }
    // The key fields of aIndex decoded into the record buffer ('0': the position); false for an
    // unknown index or without a record buffer.
    bool SetKeyFields(char aIndex, const string255& aKey) override
    {
        if (!GetDbRecord()) return false;
        return Keys.SetKeyFields(GetDbRecord(), RecordBytes(), aIndex, aKey, GetLastRecPos());
    }
    // Every field's initial value over the current record length; the base writes the header.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    // The same without a table object (the class's InitRecord in the table registry).
    static void InitRecordOf(void* aDaten, std::int32_t aSize)
    {
        InitRecordFields(RecordFields<TRecord>(), static_cast<std::uint8_t*>(aDaten),
                         static_cast<std::size_t>(std::max(aSize, 0)));
    }
    // Only calls InitRecord (kept for callers of the record's former initialiser).
    void NotUsedInitRec(void* aDaten) { InitRecord(aDaten); }

    // The record buffer as the stored record (a copy) and back.
    TRecord Record() { return RecordAs<TRecord>(); }
    void SetRecord(const TRecord& r) { SetRecordAs(r); }

protected:
    ~TLayoutTable() override = default;
    std::size_t RecordBytes() { return static_cast<std::size_t>(std::max(GetTbVarRecLen(), 0)); }
};

// The key of an Id as the tables' Id parts write it (IntToKey with width 11): 11 digits,
// fill characters for the null Id. Written in place (every cascade step and key build makes
// some); a negative Id, with its sign, through IntToKey.
// PutIdKey writes its bytes to aOut (for a key built in one buffer) and gives their count.
inline std::size_t PutIdKey(std::int32_t aId, char (&aOut)[string255::kCapacity])
{
    if (aId < 0) {
        const AnsiString key = IntToKey(11, aId);
        const std::size_t n = std::min(key.bytes().size(), string255::kCapacity);
        std::memcpy(aOut, key.bytes().data(), n);
        return n;
    }
    PutIntDigits(11, aId, aOut, 1, sizeof aOut);
    return 11;
}
inline string255 IdKey(std::int32_t aId)
{
    char bytes[string255::kCapacity];
    return string255::FromBytes(std::string_view(bytes, PutIdKey(aId, bytes)));
}
// aKey followed by the key parts in aParts (a kind character, another key): the prefix of a
// child table's key, cut at the key's capacity.
inline string255 KeyWith(const string255& aKey, std::string_view aParts)
{
    string255 key{};
    const std::string_view head = aKey.bytes();
    const std::size_t n = std::min(aParts.size(), string255::kCapacity - head.size());
    if (!head.empty()) std::memcpy(key.chars_, head.data(), head.size());
    if (n != 0) std::memcpy(key.chars_ + head.size(), aParts.data(), n);
    key.len_ = static_cast<std::uint8_t>(head.size() + n);
    return key;
}
inline string255 KeyWith(const string255& aKey, char aKind) { return KeyWith(aKey, std::string_view(&aKind, 1)); }
// The key made of aParts in order (Id keys, kind characters, text key parts).
inline string255 KeyOf(std::initializer_list<std::string_view> aParts)
{
    std::string s;
    for (std::string_view part : aParts) s.append(part);
    return string255::FromBytes(s);
}

// Little-endian values at a byte offset of a record (old layouts, upgrade steps).
template <class T>
T GetAt(const std::uint8_t* aRecord, std::size_t aOffset)
{
    le<T> v;
    std::memcpy(&v, aRecord + aOffset, sizeof v);
    return v;
}
template <class T>
void PutAt(std::uint8_t* aRecord, std::size_t aOffset, T aValue)
{
    const le<T> v(aValue);
    std::memcpy(aRecord + aOffset, &v, sizeof v);
}

// The record of an integrity check as the stored layout: false (nothing to check) for a nil
// record object or one whose buffer is shorter than the layout.
template <class TRecord>
bool ReadCheckedRecord(IAvaRecord* aRecord, TRecord& aOut)
{
    if (!aRecord || aRecord->RecordSize() < static_cast<std::int32_t>(sizeof(TRecord)) || !aRecord->RecordPointer())
        return false;
    std::memcpy(static_cast<void*>(&aOut), aRecord->RecordPointer(), sizeof aOut);
    return true;
}
// The same for a record and its predecessor, the record's Id (field aId) then announced to
// DataCheck and checked against the predecessor's ("Id"), the result kept in aOut. False
// (nothing to check) without DataCheck or when either record is missing or short.
template <class TRecord>
bool ReadCheckedRecordWithId(IDataCheck* DataCheck, IAvaRecord* aRecord, IAvaRecord* aPred, TRecord& aOut,
                             le<std::int32_t> TRecord::*aId)
{
    TRecord pred;
    if (!DataCheck || !ReadCheckedRecord(aRecord, aOut) || !ReadCheckedRecord(aPred, pred)) return false;
    DataCheck->SetRecordId(aOut.*aId);
    aOut.*aId = DataCheck->CheckId("Id", aOut.*aId, pred.*aId);
    return true;
}
// Stores the checked fields back into the record object.
template <class TRecord>
void WriteCheckedRecord(IAvaRecord* aRecord, const TRecord& aRecordValue)
{
    std::memcpy(aRecord->RecordPointer(), &aRecordValue, sizeof aRecordValue);
}

// The registry's maker of a table class T: T(aDb, letter, lengths).
template <class T>
TStdTB* CreateTableOf(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize)
{
    return new T(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
}

}  // namespace kw
