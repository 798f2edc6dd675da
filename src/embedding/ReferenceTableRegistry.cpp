/*
 * Keeps the table entries in a flat list and answers each lookup by a linear scan in registration
 * order, so the first match wins. Register moves an entry into a counted item, which is both the
 * stored form and the object callers receive; an item already handed out therefore stays valid
 * after its place in the list is taken by another. The scans take no lock, so registration has to
 * end before other threads look anything up.
 */
#include "ReferenceTableRegistry.h"

namespace kw {

class TReferenceTableRegistry::TItem : public TInterfacedImpl<IRegisterTableProviderItem> {
public:
    explicit TItem(TReferenceTableEntry AEntry) : FEntry(std::move(AEntry)) {}

    const TReferenceTableEntry& Entry() const { return FEntry; }

    std::int32_t RecordLength() override { return FEntry.RecordLength; }
    TStdTBClass TableClass() override { return FEntry.TableClass; }
    char TableLetter() override { return FEntry.TableLetter; }
    void RecordGUID(GUID& out) override { out = FEntry.RecordGUID; }
    TStdTB* CreateTable(IStdDB* aDb, std::int32_t DbRecLen, std::int32_t RecLen) override {
        // The entry's own factory comes first, then the class's constructor, then nil. Only the
        // constructor is handed the table letter; a factory belongs to one entry and has to know
        // its letter itself.
        if (FEntry.CreateTable) return FEntry.CreateTable(aDb, DbRecLen, RecLen);
        if (FEntry.TableClass && FEntry.TableClass->Create) {
            return FEntry.TableClass->Create(aDb, FEntry.TableLetter, DbRecLen, RecLen);
        }
        return nullptr;
    }

private:
    TReferenceTableEntry FEntry;
};

namespace {

// Whether ARecord is a record object of the entry's kind: it answers the entry's record
// interface.
bool HoldsRecordOf(const TReferenceTableEntry& AEntry, IAvaRecord* ARecord) {
    if (!ARecord) return false;
    void* found = nullptr;
    if (FAILED(ARecord->QueryInterface(AEntry.RecordGUID, &found)) || !found) return false;
    // The successful query added a reference; dropping it here leaves the record's count as it
    // was.
    static_cast<IInterface*>(found)->Release();
    return true;
}

}  // namespace

TReferenceTableRegistry::TReferenceTableRegistry() = default;
TReferenceTableRegistry::~TReferenceTableRegistry() = default;

void TReferenceTableRegistry::Register(TReferenceTableEntry AEntry) {
    ComPtr<TItem> item(new TItem(std::move(AEntry)));
    for (ComPtr<TItem>& existing : FItems) {
        if (existing->Entry().DbKind == item->Entry().DbKind &&
            existing->Entry().TableLetter == item->Entry().TableLetter) {
            // Replacing in place keeps the entry's position, so the order that decides between
            // several matching entries does not change.
            existing = std::move(item);
            return;
        }
    }
    FItems.push_back(std::move(item));
}

TReferenceTableRegistry::TItem* TReferenceTableRegistry::Find(
    const std::function<bool(const TReferenceTableEntry&)>& APred) const {
    for (const ComPtr<TItem>& item : FItems) {
        if (APred(item->Entry())) return item.get();
    }
    return nullptr;
}

TReferenceTableRegistry::TItem* TReferenceTableRegistry::FindKey(char ADBTyp, char ATB) const {
    return Find([&](const TReferenceTableEntry& e) { return e.DbKind == ADBTyp && e.TableLetter == ATB; });
}

ComPtr<IRegisterTableProviderItem> TReferenceTableRegistry::ItemByKey(char ADBTyp, char ATB) {
    return FindKey(ADBTyp, ATB);
}

ComPtr<IRegisterTableProviderItem> TReferenceTableRegistry::ItemByRecord(char ADBTyp, IAvaRecord* ARecord) {
    return Find([&](const TReferenceTableEntry& e) { return e.DbKind == ADBTyp && HoldsRecordOf(e, ARecord); });
}

ComPtr<IRegisterTableProviderItem> TReferenceTableRegistry::ItemByRecordType(IAvaRecord* ARecord) {
    return Find([&](const TReferenceTableEntry& e) { return HoldsRecordOf(e, ARecord); });
}

ComPtr<IAvaRecord> TReferenceTableRegistry::NewRecord(char ADBTyp, char ATB) {
    const TItem* item = FindKey(ADBTyp, ATB);
    if (!item) return nullptr;
    const TReferenceTableEntry& e = item->Entry();
    // A class may lack CreateSized, so both pointers are tested before the call; either one
    // missing gives nil.
    if (!e.RecordClass || !e.RecordClass->CreateSized) return nullptr;
    return e.RecordClass->CreateSized(e.RecordLength);
}

ComPtr<IRegisterTableProviderItem> TReferenceTableRegistry::ItemByClass(char ADBTyp, TStdTBClass ATableClass) {
    // Entries may have no table class; without this test a nil class would match the first such
    // entry of the kind.
    if (!ATableClass) return nullptr;
    return Find([&](const TReferenceTableEntry& e) { return e.DbKind == ADBTyp && e.TableClass == ATableClass; });
}

}  // namespace kw
