#include "ReferenceEmbedding.h"

#include "QVars.h"

namespace kw {

TReferenceEmbedding::TReferenceEmbedding(TReferenceModulOptions AOptions)
    : FFunctions(new TReferenceModulFunctions),
      FInformation(new TReferenceModulInformation(std::move(AOptions))),
      FPreviousFunctions(ModulDependentFunctions),
      FPreviousInformation(ModulInformation) {
    ModulDependentFunctions = FFunctions;
    ModulInformation = FInformation;
}

TReferenceEmbedding::~TReferenceEmbedding() {
    ModulDependentFunctions = FPreviousFunctions;
    ModulInformation = FPreviousInformation;
}

}  // namespace kw
