// The number separators of formula texts: stored with German separators, shown with those of
// the user's locale. A write converts the caller's text once, whatever retries happen inside it,
// and hands it back in the locale's form however it ends; a read converts the copy it hands to
// the caller. The table's own record buffer, which the engine caches, keys and compares with
// the stored record, always holds the stored form. Table objects are used by one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QUtils.h"
#include "QUtils_Text.h"

namespace kw {

// Swaps the separators of a text: NumberTextToGerman or LocalizeNumberText.
using TNumberTextSwap = std::string (*)(std::string_view);

// TBase: the table class below. The derived table names where its formula text lies
// (SwapFormulaText).
template <class TBase>
class TFormulaNumberFormat : public TBase {
public:
    using TBase::TBase;

    // Inside a write, the caller's text into German separators, unless this write converted it
    // already (the overwrite retry of a write runs this hook again); then the base. The engine
    // also runs this hook outside writes (a read that finds nothing resets the caller's record
    // through it): nothing is converted or marked then.
    bool ValidateRecordBeforeUpdate(void* aDaten) override
    {
        if (aDaten && FWriting && !FConverted) {
            SwapFormulaText(static_cast<std::uint8_t*>(aDaten), CallerRecordSize(), NumberTextToGerman);
            FConverted = true;
        }
        return TBase::ValidateRecordBeforeUpdate(aDaten);
    }
    // The caller's text back into the locale's separators; then the base.
    bool ValidateRecordAfterUpdate(void* aDaten) override
    {
        BackToLocale(aDaten);
        return TBase::ValidateRecordAfterUpdate(aDaten);
    }
    // The base write. A write that ends without ValidateRecordAfterUpdate (a refused lock, a
    // negative answer to the overwrite question, an error, an exception) still hands the
    // caller's text back in the locale's separators.
    string255 UpDateRec(void* aDaten, char aIndex, const string255& aKey) override
    {
        if (FWriting) return TBase::UpDateRec(aDaten, aIndex, aKey);
        FWriting = true;
        try {
            const string255 result = TBase::UpDateRec(aDaten, aIndex, aKey);
            EndWrite(aDaten);
            return result;
        } catch (...) {
            EndWrite(aDaten);
            throw;
        }
    }

protected:
    ~TFormulaNumberFormat() override = default;

    // Converts the formula text of aRecord (aSize bytes available) in place through aSwap.
    virtual void SwapFormulaText(std::uint8_t* aRecord, std::size_t aSize, TNumberTextSwap aSwap) = 0;
    // The size of a caller's record (the table record length).
    virtual std::size_t CallerRecordSize() = 0;
    // A record read, as the table hands it to the caller (DataMove to the table), into the
    // locale's separators. Not inside a write: what a write hands back to its caller's record
    // is converted once when the write ends.
    void LocalizeReadRecord(void* aTbRecord)
    {
        if (aTbRecord && !FWriting) SwapFormulaText(static_cast<std::uint8_t*>(aTbRecord), CallerRecordSize(), LocalizeNumberText);
    }

private:
    void BackToLocale(void* aDaten)
    {
        if (!FConverted) return;
        FConverted = false;
        if (aDaten) SwapFormulaText(static_cast<std::uint8_t*>(aDaten), CallerRecordSize(), LocalizeNumberText);
    }
    void EndWrite(void* aDaten)
    {
        FWriting = false;
        BackToLocale(aDaten);
    }

    bool FConverted = false;  // the caller's text of the running write is in German separators
    bool FWriting = false;    // an UpDateRec of this table is running
};

}  // namespace kw
