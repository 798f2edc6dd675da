// Tables whose record ends in a text of variable length. Stored, the text bytes follow the fixed
// part; in memory the record has, behind the fixed part, an 8-byte slot holding the address of
// its own zero-terminated text buffer, and a 32-bit length field in the fixed part says how many
// text bytes there are. A caller's record owns its buffer once a read or SetText filled it;
// FreeRecord or ClearTbRecord frees it. Table objects are used by one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "KWdebug.h"
#include "core/LayoutTable.h"

namespace kw {

// A stored record may keep up to this many bytes of its block behind its text (a reused block
// or a rewrite in place of a slightly shorter record).
inline constexpr std::int32_t kTextSlotBlockSpareBytes = 3;

// TRecord: the in-memory record (fixed part and slot); FixedLen: the stored fixed part, where
// the slot sits; LengthAt: the offset of the text length field.
template <class TRecord, const auto& Keys, std::int32_t FixedLen, std::size_t LengthAt>
class TTextSlotTable : public TLayoutTable<TRecord, Keys> {
    using Base = TLayoutTable<TRecord, Keys>;
    static_assert(sizeof(TRecord) == static_cast<std::size_t>(FixedLen) + 8, "the slot follows the fixed part");
    static_assert(sizeof(char*) <= 8, "the text slot holds an address");

public:
    static constexpr std::int32_t kFixedLen = FixedLen;
    using Base::Base;

    bool IsVarRec() override { return true; }

    // Keys over the fixed part: a short text's stored length is below the in-memory layout.
    string255 KeyString(char aIndex) override
    {
        if (!this->GetDbRecord() || this->CurrentBufferSize() < sizeof(TRecord)) return {};
        return Keys.KeyString(this->GetDbRecord(), sizeof(TRecord), aIndex);
    }
    bool SetKeyFields(char aIndex, const string255& aKey) override
    {
        if (!this->GetDbRecord() || this->CurrentBufferSize() < sizeof(TRecord)) return false;
        return Keys.SetKeyFields(this->GetDbRecord(), sizeof(TRecord), aIndex, aKey, this->GetLastRecPos());
    }

    // The fixed part plus the text length of the record buffer (the fixed part alone while the
    // buffer's length field holds -1).
    std::int32_t TbRecLen() override
    {
        const std::uint8_t* r = this->GetDbRecord();
        if (!r || GetAt<std::int32_t>(r, 0) == -1) return FixedLen;
        return FixedLen + std::max(TextLength(r), 0);
    }

    // To the caller's record: the fixed part, then the text into its buffer (reused when large
    // enough, else replaced; freed for an empty text). From it (only for a key taken from the
    // record): length FixedLen + text length, the fixed part, the text.
    void DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex) override
    {
        KW_ASSERT(aDbRecord != aTbRecord, "Attempt to move data to same address");
        if (aDbRecord == aTbRecord || !aDbRecord || !aTbRecord) return;
        auto* db = static_cast<std::uint8_t*>(aDbRecord);
        auto* tb = static_cast<std::uint8_t*>(aTbRecord);
        if (bToTable) {
            const std::int32_t length = std::max(TextLength(db), 0);
            const std::int32_t had = TextLength(tb);
            char* text = SlotText(tb);
            std::memcpy(tb, db, static_cast<std::size_t>(FixedLen));
            PutAt<std::int32_t>(tb, LengthAt, length);
            if (length > 0) {
                if (!text || had < length) {
                    delete[] text;
                    text = new char[static_cast<std::size_t>(length) + 1];
                }
                std::memcpy(text, db + FixedLen, static_cast<std::size_t>(length));
                text[length] = 0;
            } else {
                delete[] text;
                text = nullptr;
            }
            SetSlotText(tb, text);
            return;
        }
        if (!(aIndex & kKeyFromRecordFlag)) return;
        const std::int32_t length = std::max(TextLength(tb), 0);
        const char* text = SlotText(tb);
        // The record buffer may move when it grows to the text's length.
        const bool ownBuffer = aDbRecord == this->GetDbRecord();
        this->SetTbVarRecLen(FixedLen + length);
        if (ownBuffer) db = this->GetDbRecord();
        std::memcpy(db, tb, static_cast<std::size_t>(FixedLen));
        if (length > 0 && text) std::memcpy(db + FixedLen, text, static_cast<std::size_t>(length));
    }

    // Frees the text buffer of aDaten and clears its slot.
    void FreeRecord(void* aDaten) override { FreeText(aDaten); }
    void ClearTbRecord(void* ARecord) override
    {
        FreeRecord(ARecord);
        TStdTbCore::ClearTbRecord(ARecord);
    }

    // A stored record whose text length disagrees with its stored length (beyond the block's
    // spare bytes) is refused.
    bool ValidateRecordAfterRead(const void* aDaten) override
    {
        if (const std::uint8_t* r = this->GetDbRecord()) {
            const std::int32_t length = TextLength(r);
            const std::int32_t spare = this->GetTbVarRecLen() - FixedLen - length;
            if (length < 0 || spare < 0 || spare > kTextSlotBlockSpareBytes) return false;
        }
        return TStdTbCore::ValidateRecordAfterRead(aDaten);
    }

    // The text of a caller's record (its bytes) and its replacement (the buffer reallocated, the
    // length field set).
    static std::string Text(const void* aRecord)
    {
        const char* text = SlotText(aRecord);
        const std::int32_t length = TextLength(aRecord);
        return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
    }
    // The same as FreeRecord, without a table object.
    static void FreeText(void* aRecord)
    {
        if (!aRecord) return;
        delete[] SlotText(aRecord);
        SetSlotText(aRecord, nullptr);
    }
    static void SetText(void* aRecord, const std::string& aText)
    {
        delete[] SlotText(aRecord);
        char* text = new char[aText.size() + 1];
        std::memcpy(text, aText.data(), aText.size());
        text[aText.size()] = 0;
        SetSlotText(aRecord, text);
        PutAt<std::int32_t>(static_cast<std::uint8_t*>(aRecord), LengthAt, static_cast<std::int32_t>(aText.size()));
    }

protected:
    ~TTextSlotTable() override = default;

    static std::int32_t TextLength(const void* aRecord)
    {
        return GetAt<std::int32_t>(static_cast<const std::uint8_t*>(aRecord), LengthAt);
    }
    // The address of a record's text buffer as its slot stores it.
    static char* SlotText(const void* aRecord)
    {
        char* p = nullptr;
        std::memcpy(&p, static_cast<const std::uint8_t*>(aRecord) + FixedLen, sizeof p);
        return p;
    }
    static void SetSlotText(void* aRecord, char* aText)
    {
        std::memcpy(static_cast<std::uint8_t*>(aRecord) + FixedLen, &aText, sizeof aText);
    }
};

}  // namespace kw
