#include "ReferenceTableRegistry.h"

namespace kw {

namespace {

class TReferenceTableItem : public TInterfacedImpl<IRegisterTableProviderItem> {
public:
    explicit TReferenceTableItem(TReferenceTableEntry AEntry) : FEntry(std::move(AEntry)) {}

    int32_t RecordLength() override { return FEntry.RecordLength; }
    TStdTBClass TableClass() override { return FEntry.TableClass; }
    char TableLetter() override { return FEntry.TableLetter; }
    void RecordGUID(GUID& out) override { out = FEntry.RecordGUID; }
    TStdTB* CreateTable(IStdDB* aDb, int32_t DbRecLen, int32_t RecLen) override {
        if (FEntry.CreateTable) return FEntry.CreateTable(aDb, DbRecLen, RecLen);
        if (FEntry.TableClass && FEntry.TableClass->Create) {
            return FEntry.TableClass->Create(aDb, FEntry.TableLetter, DbRecLen, RecLen);
        }
        return nullptr;
    }

private:
    TReferenceTableEntry FEntry;
};

ComPtr<IRegisterTableProviderItem> ItemOf(const TReferenceTableEntry* AEntry) {
    if (!AEntry) return nullptr;
    return ComPtr<IRegisterTableProviderItem>(new TReferenceTableItem(*AEntry));
}

}  // namespace

void TReferenceTableEntries::Register(TReferenceTableEntry AEntry) {
    for (TReferenceTableEntry& e : FEntries) {
        if (e.DbKind == AEntry.DbKind && e.TableLetter == AEntry.TableLetter) {
            e = std::move(AEntry);
            return;
        }
    }
    FEntries.push_back(std::move(AEntry));
}

const TReferenceTableEntry* TReferenceTableEntries::Find(
    const std::function<bool(const TReferenceTableEntry&)>& APred) const {
    for (const TReferenceTableEntry& e : FEntries) {
        if (APred(e)) return &e;
    }
    return nullptr;
}

ComPtr<IRegisterTableProviderItem> TReferenceTableEntries::ItemByKey(char ADBTyp, char ATB) const {
    return ItemOf(Find([&](const TReferenceTableEntry& e) { return e.DbKind == ADBTyp && e.TableLetter == ATB; }));
}

ComPtr<IRegisterTableProviderItem> TReferenceTableEntries::ItemByRecord(char ADBTyp, IInterface* ARecord) const {
    std::optional<GUID> g = ARecord && FResolver ? FResolver(ARecord) : std::nullopt;
    if (!g) return nullptr;
    return ItemOf(
        Find([&](const TReferenceTableEntry& e) { return e.DbKind == ADBTyp && SameGuid(e.RecordGUID, *g); }));
}

ComPtr<IRegisterTableProviderItem> TReferenceTableEntries::ItemByRecordGuid(const GUID& ARecordGUID) const {
    return ItemOf(Find([&](const TReferenceTableEntry& e) { return SameGuid(e.RecordGUID, ARecordGUID); }));
}

ComPtr<IRegisterTableProviderItem> TReferenceTableEntries::ItemByClass(char ADBTyp, TStdTBClass ATableClass) const {
    if (!ATableClass) return nullptr;
    return ItemOf(
        Find([&](const TReferenceTableEntry& e) { return e.DbKind == ADBTyp && e.TableClass == ATableClass; }));
}

}  // namespace kw
