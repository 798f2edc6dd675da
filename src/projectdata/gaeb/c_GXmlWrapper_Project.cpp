/*
 * Supplies the hand-written members of the project-side value objects: award, parties, addresses,
 * quantity determination, additional texts and cash discounts. Nested objects are made on their
 * first read and then kept in their field. Setters clear the matching Empty companion, then store
 * and call Changed only for a different value. When an object goes, BeforeDestruction clears its
 * lists one after another and shows a failing save instead of raising it.
 */
#include "gaeb/c_GXmlWrapper_Project.h"

#include <exception>

#include "QUtils.h"

namespace kw {
namespace {

// Clears a made list (a modified one saves first) and lets it go. A failing save is shown,
// never raised: this runs while a value object goes.
template <class L>
void ClearAndRelease(ComPtr<L>& AList) noexcept
{
    if (!AList) return;
    try {
        // The handlers are needed because Clear may save and throw, while this function is
        // noexcept. The list is released below in both cases.
        AList->Clear();
    } catch (std::exception& e) {
        ShowExceptionAt(e, kGXmlWrapperDestroyTag);
    } catch (...) {
    }
    AList = nullptr;
}

// The object in AField, made on the first call; it gets no Data.
template <class C, class I>
ComPtr<I> MadeOnFirstRead(ComPtr<C>& AField)
{
    // Later reads find the field filled and return the same object, so values set through one read
    // are seen by the next.
    if (!AField) AField.reset(new C);
    return AField.template As<I>();
}

}  // namespace

// Companions that start False: the EMPTY rows of a table.
#define KW_GXML_FALSE_EMPTY_(Name, Kind, Type, Arg) KW_GXML_FALSE_EMPTY_##Kind(Name)
// The Kind of a table row picks one of these macros. A row X(Num_Empty, EMPTY, bool, 0) turns into
// fNum_Empty = false; the other kinds expand to nothing. A new kind needs its own line here, or
// the constructors using the tables no longer compile.
#define KW_GXML_FALSE_EMPTY_EMPTY(Name) f##Name = false;
#define KW_GXML_FALSE_EMPTY_TEXT(Name)
#define KW_GXML_FALSE_EMPTY_TEXT0(Name)
#define KW_GXML_FALSE_EMPTY_VALUE(Name)
#define KW_GXML_FALSE_EMPTY_VALUE0(Name)
#define KW_GXML_FALSE_EMPTY_LIST(Name)
#define KW_GXML_FALSE_EMPTY_OWN(Name)
#define KW_GXML_FALSE_EMPTY_RO(Name)

// --- TAvaGXmlPrjInfo --------------------------------------------------------------------------

void TAvaGXmlPrjInfo::BeforeDestruction() noexcept { ClearAndRelease(fAddTexts); }

// --- TAvaGXmlAwardInfo ------------------------------------------------------------------------

GUID TAvaGXmlAwardInfo::GetBoQID() { return fBoQID; }

void TAvaGXmlAwardInfo::SetBoQID(GUID Value)
{
    // Runs before the comparison, so writing the GUID already held still marks it as given without
    // calling Changed.
    fBoQID_Empty = false;
    if (SameGuid(fBoQID, Value)) return;
    fBoQID = Value;
    Changed();
}

void TAvaGXmlAwardInfo::BeforeDestruction() noexcept
{
    // A failing save in one list does not stop the ones after it, because each call catches its
    // own exceptions.
    ClearAndRelease(fCOInfos);
    ClearAndRelease(fMaintInfos);
    ClearAndRelease(fMastAgrInfos);
    ClearAndRelease(fCashDiscounts);
}

// --- TAvaGXmlAddress --------------------------------------------------------------------------

void TAvaGXmlAddress::BeforeDestruction() noexcept
{
    ClearAndRelease(fCtlgAssigns);
    ClearAndRelease(fBanks);
}

// --- parties ----------------------------------------------------------------------------------

ComPtr<IAvaGXml320Address> TAvaGXmlOWN::GetAddress()
{
    return MadeOnFirstRead<TAvaGXmlAddress, IAvaGXml320Address>(fAddress);
}

// Only the list needs clearing here; fAddress is a single object whose reference goes with the
// field.
void TAvaGXmlOWN::BeforeDestruction() noexcept { ClearAndRelease(fAddTexts); }

// Expands the accessor table into one assignment per EMPTY row, so a companion added to the table
// starts False without a change here.
TAvaGXmlCTR::TAvaGXmlCTR() { KW_GXML_CTR_ACCESSORS(KW_GXML_FALSE_EMPTY_) }

ComPtr<IAvaGXml320Address> TAvaGXmlCTR::GetAddress()
{
    return MadeOnFirstRead<TAvaGXmlAddress, IAvaGXml320Address>(fAddress);
}

// --- TAvaGXmlQtyDetermInfo --------------------------------------------------------------------

ComPtr<IAvaGXml320Address> TAvaGXmlQtyDetermInfo::GetCreator()
{
    // Creator and profiler have separate fields, so each is an address object of its own.
    return MadeOnFirstRead<TAvaGXmlAddress, IAvaGXml320Address>(fCreator);
}

ComPtr<IAvaGXml320Address> TAvaGXmlQtyDetermInfo::GetProfiler()
{
    return MadeOnFirstRead<TAvaGXmlAddress, IAvaGXml320Address>(fProfiler);
}

// --- elements ---------------------------------------------------------------------------------

TAvaGXmlAddTextItem::TAvaGXmlAddTextItem() { KW_GXML_ADDTEXT_ACCESSORS(KW_GXML_FALSE_EMPTY_) }

std::string TAvaGXmlAddTextItem::GetOutlineAddTextAsANSI() { return fOutlineAddTextAsANSI; }

void TAvaGXmlAddTextItem::SetOutlineAddTextAsANSI(const std::string& Value)
{
    // The companion's name lacks the AsANSI suffix of the text it belongs to.
    fOutlineAddText_Empty = false;
    // kGXmlAnyLength stands where other texts pass their capacity, such as 20 for a component
    // label.
    if (GXmlStoreText(fOutlineAddTextAsANSI, Value, kGXmlAnyLength)) Changed();
}

std::string TAvaGXmlAddTextItem::GetDetailAddTextAsANSI() { return fDetailAddTextAsANSI; }

void TAvaGXmlAddTextItem::SetDetailAddTextAsANSI(const std::string& Value)
{
    fDetailAddText_Empty = false;
    if (GXmlStoreText(fDetailAddTextAsANSI, Value, kGXmlAnyLength)) Changed();
}

TAvaGXmlCashDiscountItem::TAvaGXmlCashDiscountItem() { KW_GXML_CASHDISCOUNT_ACCESSORS(KW_GXML_FALSE_EMPTY_) }

ComPtr<IAvaGXml320CashDiscDays> TAvaGXmlCashDiscountItem::GetCashDiscDays()
{
    // Reading is enough to make the object, so its presence does not show that any value was set.
    return MadeOnFirstRead<TAvaGXmlCashDiscDays, IAvaGXml320CashDiscDays>(fCashDiscDays);
}

}  // namespace kw
