#include "ReferenceEmbedding.h"

#include "QVars.h"

namespace kw {

TReferenceEmbedding::TReferenceEmbedding(TReferenceModulOptions AOptions)
    : FFunctions(new TReferenceModulFunctions),
      FInformation(new TReferenceModulInformation(std::move(AOptions))),
      FTables(new TReferenceTableRegistry),
      FPreviousFunctions(ModulDependentFunctions),
      FPreviousInformation(ModulInformation),
      FPreviousTables(RegisterTableProvider()),
      FNodeCache(std::make_unique<TDefaultNodeCache>()),
      FPreviousNodeCache(GetNodeCache()),
      FPreviousKernelSettings(DK_GetKernelSettings()),
      FPreviousKinds(DT_SaveKindTable()) {
    ModulDependentFunctions = FFunctions;
    ModulInformation = FInformation;
    SetRegisterTableProvider(FTables);
    SetNodeCache(FNodeCache.get());
    InstallDefaultKernelSettings();
    InstallDefaultKindRegistrations();
}

TReferenceEmbedding::~TReferenceEmbedding() {
    ModulDependentFunctions = FPreviousFunctions;
    ModulInformation = FPreviousInformation;
    SetRegisterTableProvider(FPreviousTables);
    SetNodeCache(FPreviousNodeCache);
    DK_SetKernelSettings(FPreviousKernelSettings);
    DT_RestoreKindTable(FPreviousKinds);
}

}  // namespace kw
