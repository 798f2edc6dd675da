#include "ReferenceEmbedding.h"

#include "QVars.h"

namespace kw {

TReferenceEmbedding::TReferenceEmbedding(TReferenceModulOptions AOptions)
    : FFunctions(new TReferenceModulFunctions),
      FInformation(new TReferenceModulInformation(std::move(AOptions))),
      FTables(new TReferenceTableRegistry),
      FPreviousFunctions(ModulDependentFunctions),
      FPreviousInformation(ModulInformation),
      FPreviousTables(RegisterTableProvider()) {
    ModulDependentFunctions = FFunctions;
    ModulInformation = FInformation;
    SetRegisterTableProvider(FTables);
}

TReferenceEmbedding::~TReferenceEmbedding() {
    ModulDependentFunctions = FPreviousFunctions;
    ModulInformation = FPreviousInformation;
    SetRegisterTableProvider(FPreviousTables);
}

}  // namespace kw
