// One call that installs the reference embedding program's hooks (module-dependent functions,
// module information, transfer records, table registry with the library's tables, node cache,
// kernel settings, database-kind registrations) for tests and examples, opens the process-wide
// databases it is asked for, and puts back whatever was installed before when it goes. Create
// and destroy on the thread that uses the framework.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DefaultKernelSettings.h"
#include "DefaultKindRegistrations.h"
#include "DefaultNodeCache.h"
#include "GlobalDatabases.h"
#include "ReferenceModulFunctions.h"
#include "ReferenceModulInformation.h"
#include "ReferenceTableRegistry.h"
#include "ReferenceTransferRecords.h"

namespace kw {

class TStdDb;

// The tables the reference embedding registers: one row per table class of the library (each
// table adds its row); test tables register themselves on top.
const std::vector<TReferenceTableEntry>& ReferenceTableRows();

// The letters the embedding gives the companies and the kinds of the address book (dfQOffice),
// whose records are 1676 bytes long there.
inline constexpr char kRefQFirmaLetter = 'A';
inline constexpr char kRefQTypLetter = 'T';

// Index count of the databases the embedding opens: every table's indexes fit.
inline constexpr char kEmbIndexCount = '9';

class TReferenceEmbedding {
public:
    explicit TReferenceEmbedding(TReferenceModulOptions AOptions = {});
    ~TReferenceEmbedding();
    TReferenceEmbedding(const TReferenceEmbedding&) = delete;
    TReferenceEmbedding& operator=(const TReferenceEmbedding&) = delete;

    TReferenceModulFunctions& Functions() { return *FFunctions.get(); }
    TReferenceModulInformation& Information() { return *FInformation.get(); }
    // No bill is open until the caller sets one.
    TReferenceTransferRecords& TransferRecords() { return *FTransferRecords.get(); }
    // The rows of ReferenceTableRows; the caller registers further tables.
    TReferenceTableRegistry& Tables() { return *FTables.get(); }
    TDefaultNodeCache& NodeCache() { return *FNodeCache; }

    // Opens the database aFileName of the slot's kind (aKind for a slot of any kind) in aFolder
    // and links the slot to it; the embedding owns it and frees its databases in reverse order
    // of opening (each slot cleared first). nullptr when it cannot be opened (nothing linked).
    // The databases of GlobalDbKat, GlobalDbTexte and GlobalDbLV also get the exchange's
    // catalogue-definition, short-text and label table, assigned to its process-wide slot; the
    // embedding frees it (slot emptied) before its database. The database of GlobalDbTovan gets
    // the locality-link and link-target tables (GlobalTbLktLink, GlobalTbLktLinkZiel) the same way.
    TStdDb* OpenGlobalDb(TGlobalDbSlot aSlot, const std::string& aFolder, const std::string& aFileName,
                         char aKind = '\0');

private:
    ComPtr<TReferenceModulFunctions> FFunctions;
    ComPtr<TReferenceModulInformation> FInformation;
    ComPtr<TReferenceTransferRecords> FTransferRecords;
    ComPtr<TReferenceTableRegistry> FTables;
    ComPtr<IModulDependentFunctions> FPreviousFunctions;
    ComPtr<IModulInformation> FPreviousInformation;
    ComPtr<ITransferRecords> FPreviousTransferRecords;
    ComPtr<IRegisterTableProvider> FPreviousTables;
    std::unique_ptr<TDefaultNodeCache> FNodeCache;
    INodeCache* FPreviousNodeCache;
    TDKKernelSettings FPreviousKernelSettings;
    TDbKindTable FPreviousKinds;
    std::vector<std::pair<TGlobalDbSlot, TStdDb*>> FGlobalDbs;  // in order of opening
};

}  // namespace kw
