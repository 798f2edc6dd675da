// The reference embedding program's table registry entries: per (database kind letter, table
// letter) a table class, its record length and record GUID, looked up by key, by record (its
// record GUID) and by table class. Empty by default; unknown lookups give nil. Tests and table
// units register entries; one thread at a time.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Interfaces.h"
#include "StdTbServices.h"

namespace kw {

struct TReferenceTableEntry {
    char DbKind = 0;
    char TableLetter = 0;
    int32_t RecordLength = 0;  // table record length, header included
    TStdTBClass TableClass = nullptr;
    GUID RecordGUID{};
    // Builds the table on a database; without it the class's constructor is used.
    std::function<TStdTB*(IStdDB* aDb, int32_t DbRecLen, int32_t RecLen)> CreateTable;
};

// The entries and their lookups, as the registry interface answers them.
class TReferenceTableEntries {
public:
    // Tells the record GUID of a record object (the record layer's answer); without one the
    // lookups by record find nothing.
    using TRecordGuidResolver = std::function<std::optional<GUID>(IInterface* ARecord)>;

    // Adds an entry or replaces the one of the same kind and table letter.
    void Register(TReferenceTableEntry AEntry);
    void SetRecordGuidResolver(TRecordGuidResolver AResolver) { FResolver = std::move(AResolver); }
    bool Empty() const { return FEntries.empty(); }

    ComPtr<IRegisterTableProviderItem> ItemByKey(char ADBTyp, char ATB) const;
    // The entry of the kind whose record GUID is the record's.
    ComPtr<IRegisterTableProviderItem> ItemByRecord(char ADBTyp, IInterface* ARecord) const;
    // The first entry of any kind with the record GUID.
    ComPtr<IRegisterTableProviderItem> ItemByRecordGuid(const GUID& ARecordGUID) const;
    ComPtr<IRegisterTableProviderItem> ItemByClass(char ADBTyp, TStdTBClass ATableClass) const;

private:
    const TReferenceTableEntry* Find(const std::function<bool(const TReferenceTableEntry&)>& APred) const;

    std::vector<TReferenceTableEntry> FEntries;
    TRecordGuidResolver FResolver;
};

}  // namespace kw
