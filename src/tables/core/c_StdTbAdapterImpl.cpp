/*
 * Wraps a table in an adapter that hands out a modifier and a locker, each made on request and
 * each holding the adapter by a counted reference. The adapter keeps only plain pointers back to
 * them, which their destructors clear, so no reference cycle arises. The modifier reaches the
 * table through GetTB, which first asks the table's connector whether the table still exists.
 */
#include "core/c_StdTbAdapterImpl.h"

#include "ShortString.h"
#include "TextCodec.h"
#include "c_AvaInterfaces.h"

namespace kw {

namespace {

// The database kind and the table letter that get the working modifier: the bill header table
// of a bill-of-quantities database.
constexpr char kLvDbKind = 'A';
constexpr char kLvTableLetter = 'A';

// The length of a key changes with the conversion: a capital A umlaut arrives as the two UTF-8
// bytes C3 84 and becomes the single CP1252 byte C4.
string255 KeyBytes(const std::string& AKey) { return string255::FromBytes(Utf8ToCp1252(AKey)); }

}  // namespace

TStdTbAdapter::TStdTbAdapter(const ComPtr<IStdTB>& ATb, bool AIsOwner) : FIsOwner(false)
{
    // SetTB runs while FIsOwner is still false, so it frees nothing. The flag must be set after
    // it, because SetTB clears a flag that is already true.
    SetTB(ATb);
    FIsOwner = AIsOwner;
}

TStdTbAdapter::~TStdTbAdapter()
{
    // No view is left: each holds the adapter.
    if (!FIsOwner) return;
    if (ComPtr<IStdTB> tb = GetTB()) {
        IStdTB* table = tb.get();
        tb = nullptr;  // the count goes before the object
        table->FreeMe();
    }
}

HRESULT TStdTbAdapter::QueryInterface(const GUID& riid, void** obj)
{
    // Detach passes the reference held by the temporary ComPtr to the caller, who then has to
    // release the view.
    if (obj && SameGuid(riid, IStdTbModifying::iid)) {
        *obj = StdTbModifying().Detach();
        return *obj ? S_OK : E_NOINTERFACE;
    }
    if (obj && SameGuid(riid, IStdTbLocking::iid)) {
        *obj = StdTbLocking().Detach();
        return *obj ? S_OK : E_NOINTERFACE;
    }
    return TInterfacedImpl<IStdTbAdapter>::QueryInterface(riid, obj);
}

ComPtr<IStdTB> TStdTbAdapter::GetTB()
{
    if (!FTB || !FTBConnector || !FTBConnector->IsConnected()) return nullptr;
    return ComPtr<IStdTB>(FTB);
}

void TStdTbAdapter::SetTB(const ComPtr<IStdTB>& Value)
{
    if (FIsOwner) {
        FIsOwner = false;
        if (ComPtr<IStdTB> old = GetTB()) {
            IStdTB* table = old.get();
            old = nullptr;
            // Value may be the very table: then there is nothing left to take.
            const bool same = table == Value.get();
            table->FreeMe();
            if (same) {
                FTB = nullptr;
                FTBConnector = nullptr;
                return;
            }
        }
    }
    FTB = Value.get();
    FTBConnector = Value ? Value->Connector() : nullptr;
}

ComPtr<IStdTbModifying> TStdTbAdapter::StdTbModifying()
{
    if (FStdTbModifying) return ComPtr<IStdTbModifying>(FStdTbModifying);
    // None means not chosen yet. Null is entered before the table is looked at, so a first request
    // without a live table settles on the do-nothing modifier, and a later SetTB does not change
    // that choice.
    if (FModifyingKind == TStdTbModifyingKind::None) {
        FModifyingKind = TStdTbModifyingKind::Null;
        if (ComPtr<IStdTB> tb = GetTB()) {
            ComPtr<IStdDB> db = tb->Db();
            if (db && db->GetDbTyp() == kLvDbKind && tb->TbTyp() == kLvTableLetter)
                FModifyingKind = TStdTbModifyingKind::LvRecord;
        }
    }
    TStdTbModifying* view = nullptr;
    if (FModifyingKind == TStdTbModifyingKind::LvRecord)
        view = new TStdTbLVRecordModifying(this);
    else
        view = new TNullStdTbModifying(this);
    // The counted reference is taken before the plain pointer is stored. Later requests share this
    // view until its last holder releases it and the destructor resets the pointer.
    ComPtr<IStdTbModifying> result(view);
    FStdTbModifying = view;
    return result;
}

ComPtr<IStdTbLocking> TStdTbAdapter::StdTbLocking()
{
    if (FStdTbLocking) return ComPtr<IStdTbLocking>(FStdTbLocking);
    auto* view = new TStdTbLocking(this);
    ComPtr<IStdTbLocking> result(view);
    FStdTbLocking = view;
    return result;
}

TStdTbModifying::TStdTbModifying(TStdTbAdapter* AOwner) : FOwner(AOwner) {}

TStdTbModifying::~TStdTbModifying()
{
    // FOwner is a member and is released only after this body, so the adapter is still alive while
    // its pointer is cleared.
    auto* adapter = static_cast<TStdTbAdapter*>(FOwner.get());
    if (adapter && adapter->FStdTbModifying == this) adapter->FStdTbModifying = nullptr;
}

std::string TStdTbLVRecordModifying::UpdateRec(IAvaRecord* AData, char AIndex, const std::string& AKey)
{
    const ComPtr<IAvaLvRecord> record = ComPtr<IAvaRecord>(AData).As<IAvaLvRecord>();
    if (!record) return {};
    const ComPtr<IStdTB> tb = FOwner->GetTB();
    if (!tb) return {};
    return Cp1252ToUtf8(tb->UpDateRec(record->RecordByRef(), AIndex, KeyBytes(AKey)).bytes());
}

bool TStdTbLVRecordModifying::DeleteRec(char AIndex, const std::string& AKey)
{
    const ComPtr<IStdTB> tb = FOwner->GetTB();
    // A table that has gone gives false here, whereas the do-nothing modifier answers true without
    // looking at the table.
    return tb && tb->DeleteRec(AIndex, KeyBytes(AKey));
}

bool TStdTbLVRecordModifying::UpdateBatch(const std::vector<AnsiString>* AKeys,
                                          std::vector<std::vector<std::uint8_t>>* AInput)
{
    const ComPtr<IStdTB> tb = FOwner->GetTB();
    return tb && tb->UpdateBatch(AKeys, AInput);
}

TStdTbLocking::TStdTbLocking(TStdTbAdapter* AOwner) : FOwner(AOwner) {}

TStdTbLocking::~TStdTbLocking()
{
    auto* adapter = static_cast<TStdTbAdapter*>(FOwner.get());
    if (adapter && adapter->FStdTbLocking == this) adapter->FStdTbLocking = nullptr;
}

}  // namespace kw
