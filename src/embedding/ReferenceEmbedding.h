// One call that installs the reference embedding program's hooks (module-dependent functions,
// module information, table registry, node cache, kernel settings, database-kind registrations)
// for tests and examples, and puts back whatever was installed before when it goes. Create and destroy on the thread that uses the framework.
#pragma once

#include <memory>

#include "DefaultKernelSettings.h"
#include "DefaultKindRegistrations.h"
#include "DefaultNodeCache.h"
#include "ReferenceModulFunctions.h"
#include "ReferenceModulInformation.h"
#include "ReferenceTableRegistry.h"

namespace kw {

class TReferenceEmbedding {
public:
    explicit TReferenceEmbedding(TReferenceModulOptions AOptions = {});
    ~TReferenceEmbedding();
    TReferenceEmbedding(const TReferenceEmbedding&) = delete;
    TReferenceEmbedding& operator=(const TReferenceEmbedding&) = delete;

    TReferenceModulFunctions& Functions() { return *FFunctions.get(); }
    TReferenceModulInformation& Information() { return *FInformation.get(); }
    // Empty until the caller registers tables.
    TReferenceTableRegistry& Tables() { return *FTables.get(); }
    TDefaultNodeCache& NodeCache() { return *FNodeCache; }

private:
    ComPtr<TReferenceModulFunctions> FFunctions;
    ComPtr<TReferenceModulInformation> FInformation;
    ComPtr<TReferenceTableRegistry> FTables;
    ComPtr<IModulDependentFunctions> FPreviousFunctions;
    ComPtr<IModulInformation> FPreviousInformation;
    ComPtr<IRegisterTableProvider> FPreviousTables;
    std::unique_ptr<TDefaultNodeCache> FNodeCache;
    INodeCache* FPreviousNodeCache;
    TDKKernelSettings FPreviousKernelSettings;
    TDbKindTable FPreviousKinds;
};

}  // namespace kw
