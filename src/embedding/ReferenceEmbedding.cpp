#include "ReferenceEmbedding.h"

#include "QVars.h"
#include "c_AvaDBType.h"
#include "c_AvaLvRecordImpl.h"
#include "std_db.h"
#include "tb_Lv.h"

namespace kw {

const std::vector<TReferenceTableEntry>& ReferenceTableRows()
{
    // One row per table of the library: kind, letter, class, record length, record interface
    // and record class.
    static const std::vector<TReferenceTableEntry> rows = [] {
        std::vector<TReferenceTableEntry> r;
        TReferenceTableEntry lv;
        lv.DbKind = 'A';
        lv.TableLetter = 'A';
        lv.TableClass = &kTTbLVClass;
        lv.RecordLength = kTbLvRecLen;
        lv.RecordGUID = IAvaLvRecord::iid;
        lv.RecordClass = &TAvaLvRecord::ClassInfo;
        r.push_back(lv);
        return r;
    }();
    return rows;
}

TReferenceEmbedding::TReferenceEmbedding(TReferenceModulOptions AOptions)
    : FFunctions(new TReferenceModulFunctions),
      FInformation(new TReferenceModulInformation(std::move(AOptions))),
      FTransferRecords(new TReferenceTransferRecords),
      FTables(new TReferenceTableRegistry),
      FPreviousFunctions(ModulDependentFunctions),
      FPreviousInformation(ModulInformation),
      FPreviousTransferRecords(kw::TransferRecords),
      FPreviousTables(RegisterTableProvider()),
      FNodeCache(std::make_unique<TDefaultNodeCache>()),
      FPreviousNodeCache(GetNodeCache()),
      FPreviousKernelSettings(DK_GetKernelSettings()),
      FPreviousKinds(DT_SaveKindTable()) {
    ModulDependentFunctions = FFunctions;
    ModulInformation = FInformation;
    kw::TransferRecords = FTransferRecords;
    SetRegisterTableProvider(FTables);
    SetNodeCache(FNodeCache.get());
    InstallDefaultKernelSettings();
    InstallDefaultKindRegistrations();
    for (const TReferenceTableEntry& row : ReferenceTableRows()) {
        FTables->Register(row);
        // The record-class registry is process-wide and keeps each pair once.
        if (row.RecordClass) GetRegisterRecordProvider()->RegisterRecord(row.RecordClass, row.RecordGUID);
    }
}

TStdDb* TReferenceEmbedding::OpenGlobalDb(TGlobalDbSlot aSlot, const std::string& aFolder,
                                          const std::string& aFileName, char aKind)
{
    const auto slot = static_cast<std::size_t>(aSlot);
    if (slot >= kGlobalDbSlotCount) return nullptr;
    const TAvaDBFileTyp kind = kGlobalDbSlots[slot].Kind;
    const char letter = kind == TAvaDBFileTyp::dfNONE ? aKind : AvaDBFileTypInfo(kind).Key;
    if (letter < 'A' || letter > 'Z') return nullptr;
    auto* db = new TStdDb(aFileName, nullptr, letter, kEmbIndexCount, kEmbKindKeyLength);
    db->SetDbPath(aFolder);
    if (!db->DbOpen(nullptr)) {
        db->ReleaseObject();
        return nullptr;
    }
    SetGlobalDb(aSlot, db);
    FGlobalDbs.emplace_back(aSlot, db);
    return db;
}

TReferenceEmbedding::~TReferenceEmbedding() {
    for (auto it = FGlobalDbs.rbegin(); it != FGlobalDbs.rend(); ++it) {
        SetGlobalDb(it->first, nullptr);
        it->second->ReleaseObject();
    }
    ModulDependentFunctions = FPreviousFunctions;
    ModulInformation = FPreviousInformation;
    kw::TransferRecords = FPreviousTransferRecords;
    SetRegisterTableProvider(FPreviousTables);
    SetNodeCache(FPreviousNodeCache);
    DK_SetKernelSettings(FPreviousKernelSettings);
    DT_RestoreKindTable(FPreviousKinds);
}

}  // namespace kw
