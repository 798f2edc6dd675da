/*
 * Keeps a copy of a bill's header record in step with the host's current bill, and registers the
 * brokers of the value classes. Setters write into that copy and call Changed when the content
 * differs. In the other direction, a change notice reaches ObserverUpdate, which passes the new
 * record to SetLv; that saves, drops the component labels, copies the record and loads. GetData
 * offers the copy as a record object as long as no Data was assigned. BeforeDestruction clears the
 * lists that were made and keeps their exceptions from escaping.
 */
#include "gaeb/c_GXmlWrapper.h"

#include <cstring>
#include <exception>

#include "ErrorClasses.h"
#include "QUtils.h"
#include "QVars.h"
#include "TextCodec.h"
#include "c_AvaLvRecordImpl.h"
#include "gaeb/c_AvaDBBroker.h"
#include "gaeb/c_GXmlBoQBroker.h"
#include "gaeb/c_GXmlProjectBroker.h"
#include "gaeb/c_GXmlWrapper_Project.h"

namespace kw {
namespace {

// The capacity of the bill's name, in characters (the header field holds as many bytes).
constexpr std::size_t kBoQInfoNameChars = 20;

// Clears a made list (a modified one saves first) and lets it go. A failing save is shown.
template <class L>
void ClearAndRelease(ComPtr<L>& AList) noexcept
{
    // A list that was never read was never made, so there is nothing to clear or release.
    if (!AList) return;
    try {
        // Clear can throw because it may save first. An exception leaving this noexcept function
        // would end the program, so both handlers stop it here; one not derived from
        // std::exception is dropped without a message.
        AList->Clear();
    } catch (std::exception& e) {
        ShowExceptionAt(e, kGXmlWrapperDestroyTag);
    } catch (...) {
    }
    // Also reached after a failing Clear, so the field ends up empty either way.
    AList = nullptr;
}

// Turns a missing ISubject into an exception, so callers use the result without a test. They check
// AObject for null before the call.
ComPtr<ISubject> SubjectOf(IInterface* AObject)
{
    ComPtr<ISubject> subject = ComPtr<IInterface>(AObject).As<ISubject>();
    if (!subject) throw EIntfCastError();
    return subject;
}

}  // namespace

// --- TAvaGXmlBoQInfo --------------------------------------------------------------------------

TAvaGXmlBoQInfo::TAvaGXmlBoQInfo() = default;

std::int32_t TAvaGXmlBoQInfo::GetCONo() { return fLv.CONo.get(); }
void TAvaGXmlBoQInfo::SetCONo(std::int32_t Value)
{
    // Cleared before the comparison: setting the number already held still marks it as given,
    // though Changed is not called. The other setters keep the same order.
    fCONo_Empty = false;
    if (fLv.CONo.get() == Value) return;
    fLv.CONo = Value;
    Changed();
}

TCOStatus TAvaGXmlBoQInfo::GetCOStatus() { return fLv.COStatus; }
void TAvaGXmlBoQInfo::SetCOStatus(TCOStatus Value)
{
    fCOStatus_Empty = false;
    if (GXmlStoreValue(fLv.COStatus, Value)) Changed();
}

std::int32_t TAvaGXmlBoQInfo::GetDate() { return fLv.Datum.get(); }
void TAvaGXmlBoQInfo::SetDate(std::int32_t Value)
{
    fDate_Empty = false;
    if (fLv.Datum.get() == Value) return;
    fLv.Datum = Value;
    Changed();
}

std::string TAvaGXmlBoQInfo::GetName() { return Cp1252ToUtf8(fLv.Name.bytes()); }
void TAvaGXmlBoQInfo::SetName(const std::string& Value)
{
    // Stays ahead of the early return below, so even an unchanged name counts as given afterwards.
    fName_Empty = false;
    // Cut in characters first: each becomes one CP1252 byte ('?' outside the code page).
    const std::string bytes = Utf8ToCp1252(std::string_view(Value).substr(0, Utf8PrefixBytes(Value, kBoQInfoNameChars)));
    // Compares what would be stored, not what was passed. Names that differ only after character
    // 20, or only in characters that both turn into '?', are equal here and do not call Changed.
    if (fLv.Name.bytes() == bytes) return;
    fLv.Name.AssignBytes(bytes);
    Changed();
}

TAvaNoUpComps TAvaGXmlBoQInfo::GetNoUpComps()
{
    // The header byte can hold a number that is no enumerator. Anything between 0 and nuc2, or
    // above nuc6, reads as nuc0; the byte itself stays as it is, so a later save or copy of fLv
    // still carries it.
    const std::uint8_t stored = fLv.PreisAnteile;
    const bool valid = stored == 0 || (stored >= static_cast<std::uint8_t>(TAvaNoUpComps::nuc2) &&
                                       stored <= static_cast<std::uint8_t>(TAvaNoUpComps::nuc6));
    return valid ? static_cast<TAvaNoUpComps>(stored) : TAvaNoUpComps::nuc0;
}
void TAvaGXmlBoQInfo::SetNoUpComps(TAvaNoUpComps Value)
{
    fNoUpComps_Empty = false;
    if (GXmlStoreValue(fLv.PreisAnteile, static_cast<std::uint8_t>(Value))) Changed();
}

ComPtr<IInterface> TAvaGXmlBoQInfo::GetData()
{
    // Assigned Data wins. Without it, every call builds another record, so two calls return two
    // independent objects, and edits made to one of them do not flow back into fLv.
    if (ComPtr<IInterface> data = TAvaPersistent::GetData()) return data;
    ComPtr<TAvaLvRecord> record = TAvaLvRecord::Create();
    // Copies the whole structure including its record header, which the comparison in SetLv leaves
    // out.
    std::memcpy(static_cast<void*>(record->RecordByRef()), &fLv, sizeof fLv);
    ComPtr<IAvaLvRecord> intf = record.As<IAvaLvRecord>();
    return ComPtr<IInterface>(intf.get());
}

void TAvaGXmlBoQInfo::SetLv(const t_Lv_DB_VERSION_201601& AValue)
{
    // A notice that repeats the same content ends here, without a Save, a Load or the loss of the
    // labels.
    if (AValue == fLv) return;
    // Must come before Assign: pending changes are saved while fLv still holds the old header. If
    // Save throws, labels and header are both untouched.
    Save();
    ClearAndReleaseLabels();
    // The labels are already gone at this point, so the next read of LblUPComps makes a list for
    // the new header instead of returning the old one.
    fLv.Assign(AValue);
    Load();
}

// Unlike ClearAndRelease, this lets an exception from Clear through. The list then stays in its
// field and SetLv stops before it copies the new header.
void TAvaGXmlBoQInfo::ClearAndReleaseLabels()
{
    if (!fLblUPComps) return;
    fLblUPComps->Clear();
    fLblUPComps = nullptr;
}

void TAvaGXmlBoQInfo::AttachToTransferRecords() { Subscribe(true); }
void TAvaGXmlBoQInfo::DetachFromTransferRecords() { Subscribe(false); }

// Serves both directions, so attaching and detaching address the same two subjects, the bill and
// its header record, with the same IObserver pointer. A bill without a record is handled alone.
void TAvaGXmlBoQInfo::Subscribe(bool AAttach)
{
    if (!TransferRecords) return;
    ComPtr<IAvaActiveLv> active = TransferRecords->ActiveLv();
    if (!active) return;
    auto* observer = static_cast<IObserver*>(this);
    ComPtr<ISubject> subject = SubjectOf(active.get());
    AAttach ? subject->Attach(observer) : subject->Detach(observer);
    if (ComPtr<IAvaLvRecord> record = active->LvRecord()) {
        ComPtr<ISubject> recordSubject = SubjectOf(record.get());
        AAttach ? recordSubject->Attach(observer) : recordSubject->Detach(observer);
    }
}

void TAvaGXmlBoQInfo::ObserverUpdate(IInterface* Subject, std::uint8_t Change)
{
    // Other kinds of change are ignored, as is a notice without a subject.
    if (Change != static_cast<std::uint8_t>(TNotifyDataChangeTyp::ctUpdateRec) || Subject == nullptr) return;
    ComPtr<IInterface> subject(Subject);
    if (ComPtr<IAvaActiveLv> active = subject.As<IAvaActiveLv>()) {
        // A subject that is a bill is settled in this branch: if it has no record, nothing happens
        // and the record test below is not tried.
        ComPtr<IAvaLvRecord> record = active->LvRecord();
        if (record && record->RecordByRef()) SetLv(*record->RecordByRef());
    } else if (ComPtr<IAvaLvRecord> record = subject.As<IAvaLvRecord>()) {
        if (record->RecordByRef()) SetLv(*record->RecordByRef());
    }
}

void TAvaGXmlBoQInfo::BeforeDestruction() noexcept
{
    // Each call deals with its own exceptions, so a failing save in one list does not keep the
    // next ones from being cleared.
    ClearAndRelease(fLblUPComps);
    ClearAndRelease(fBoQBkdns);
    ClearAndRelease(fCtlgs);
    ClearAndRelease(fCtlgAssigns);
    ClearAndRelease(fCPVCodes);
    ClearAndRelease(fCostTypes);
    fTotals = nullptr;
}

// --- TAvaGXmlBoQQD ----------------------------------------------------------------------------

void TAvaGXmlBoQQD::BeforeDestruction() noexcept
{
    // The catalogues are cleared even when saving the breakdown fails.
    ClearAndRelease(fBoQBkdns);
    ClearAndRelease(fCtlgs);
}

// --- TAvaGXmlLblUpCompItem --------------------------------------------------------------------

TAvaGXmlLblUpCompItem::TAvaGXmlLblUpCompItem(std::string_view ACaption, std::int32_t ATypInt)
{
    GXmlStoreText(fValue, ACaption, 20);
    // Codes outside 2..5 fall back to 6: 3 stays 3, while 0, 1 and 9 all become 6.
    fattr_Type = ATypInt >= 2 && ATypInt <= 5 ? static_cast<TLblUpCompType>(ATypInt) : 6;
}

TAvaGXmlLblUpCompItem::TAvaGXmlLblUpCompItem(std::string_view ACaption, std::string_view ATypStr)
{
    GXmlStoreText(fValue, ACaption, 20);
    fattr_Type = LblCompTypeStringAsType(ATypStr);
}

std::string TAvaGXmlLblUpCompItem::Getattr_TypeAsString()
{
    // Linear search by code. A code without a row, such as the 0 of an element made without
    // arguments, gets the unknown text.
    for (const TGaebTextRow<TLblUpCompType>& row : kLblUpCompTypeTexts.Rows) {
        if (row.Value == fattr_Type) return std::string(row.Text);
    }
    return kLblUpCompTypeUnknownText;
}

// --- start-up ---------------------------------------------------------------------------------

std::span<const TGXmlBrokerRow> GXmlBrokerRows()
{
    // In registration order, one row per value class; a row without a record broker registers
    // its XML broker alone.
    static const TGXmlBrokerRow rows[] = {
        {AvaClassOf<TAvaGXmlBoQInfo>(), AvaClassOf<TAvaDBBoQInfoBroker>(), AvaClassOf<TGXmlBoQInfoBroker>()},
        {AvaClassOf<TAvaGXmlPrjInfo>(), nullptr, AvaClassOf<TGXmlPrjInfoBroker>()},
        {AvaClassOf<TAvaGXmlAwardInfo>(), nullptr, AvaClassOf<TGXmlAwardInfoBroker>()},
        {AvaClassOf<TCtlgList>(), AvaClassOf<TAvaDBCtlgsBroker>(), AvaClassOf<TGXmlCtlgsBroker>()},
        {AvaClassOf<TLblUpCompList>(), AvaClassOf<TAvaDBLblUpCompsBroker>(), AvaClassOf<TGXmlLblUpCompsBroker>()},
        {AvaClassOf<TBoqBkdnList>(), AvaClassOf<TAvaDBBoqBkdnsBroker>(), AvaClassOf<TGXmlBoqBkdnsBroker>()},
        {AvaClassOf<TAvaGXmlBoQBkdnItem>(), AvaClassOf<TAvaDBBoqBkdnBroker>(), AvaClassOf<TGXmlBoqBkdnBroker>()},
        {AvaClassOf<TAvaGXmlCtlgItem>(), AvaClassOf<TAvaDBCtlgBroker>(), AvaClassOf<TGXmlCtlgBroker>()},
        {AvaClassOf<TAvaGXmlLblUpCompItem>(), AvaClassOf<TAvaDBLblUpCompBroker>(), AvaClassOf<TGXmlLblUpCompBroker>()},
        {AvaClassOf<TCtlgAssignList>(), AvaClassOf<TAvaDBCtlgAssignsBroker>(), AvaClassOf<TGXmlCtlgAssignsBroker>()},
        {AvaClassOf<TAvaGXmlCtlgAssignItem>(), AvaClassOf<TAvaDBCtlgAssignBroker>(), AvaClassOf<TGXmlCtlgAssignBroker>()},
        {AvaClassOf<TAddTextList>(), AvaClassOf<TAvaDBAddTextsBroker>(), AvaClassOf<TGXmlAddTextsBroker>()},
        {AvaClassOf<TAvaGXmlAddTextItem>(), AvaClassOf<TAvaDBAddTextBroker>(), AvaClassOf<TGXmlAddTextBroker>()},
        {AvaClassOf<TCashDiscountList>(), AvaClassOf<TAvaDBCashDiscountsBroker>(), AvaClassOf<TGXmlCashDiscountsBroker>()},
        {AvaClassOf<TAvaGXmlCashDiscountItem>(), AvaClassOf<TAvaDBCashDiscountBroker>(), AvaClassOf<TGXmlCashDiscountBroker>()},
        {AvaClassOf<TAvaGXmlCashDiscDays>(), AvaClassOf<TAvaDBCashDiscDaysBroker>(), AvaClassOf<TGXmlCashDiscDaysBroker>()},
        {AvaClassOf<TAvaGXmlBankItem>(), AvaClassOf<TAvaDBBankBroker>(), AvaClassOf<TGXmlBankBroker>()},
        {AvaClassOf<TBankList>(), AvaClassOf<TAvaDBBanksBroker>(), AvaClassOf<TGXmlBanksBroker>()},
        {AvaClassOf<TAvaGXmlAddress>(), AvaClassOf<TAvaDBAddressBroker>(), AvaClassOf<TGXmlAddressBroker>()},
        {AvaClassOf<TAvaGXmlOWN>(), AvaClassOf<TAvaDBOWNBroker>(), AvaClassOf<TGXmlOWNBroker>()},
        {AvaClassOf<TAvaGXmlCTR>(), AvaClassOf<TAvaDBCTRBroker>(), AvaClassOf<TGXmlCTRBroker>()},
        {AvaClassOf<TAvaGXmlQtyDetermInfo>(), nullptr, AvaClassOf<TGXmlQtyDetermInfoBroker>()},
        {AvaClassOf<TAvaGXmlBoQQD>(), nullptr, AvaClassOf<TGXmlBoQQDBroker>()},
    };
    // The table is static, built on the first call, so the returned span stays valid after the
    // function ends.
    return rows;
}

// An exception ends the loop: rows before the failing one stay registered, those after it are not
// reached.
void RegisterGXmlBrokerRows(std::span<const TGXmlBrokerRow> ARows)
{
    for (const TGXmlBrokerRow& row : ARows) {
        if (row.DBBroker != nullptr)
            RegisterBrokers(row.DataClass, row.DBBroker, row.XmlBroker);
        else
            RegisterXmlBroker(row.DataClass, row.XmlBroker);
    }
}

bool GXmlWrapperInitialization() noexcept
{
    // Nothing may leave this noexcept function. False can therefore mean a partly filled registry,
    // since earlier rows are not taken back.
    try {
        RegisterGXmlBrokerRows(GXmlBrokerRows());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace kw
