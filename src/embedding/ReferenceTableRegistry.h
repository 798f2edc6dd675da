// The reference embedding program's table registry: per (database kind letter, table letter)
// a table class, its record length, the GUID of its record interface and the record class;
// looked up by key, by record (the record object answers the record GUID) and by table class.
// Empty by default; unknown lookups give nil. Register entries before the registry is used;
// lookups may then run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Interfaces.h"
#include "c_RegisterTableProvider.h"

namespace kw {

struct TReferenceTableEntry {
    char DbKind = 0;
    char TableLetter = 0;
    std::int32_t RecordLength = 0;  // table record length, header included
    TStdTBClass TableClass = nullptr;
    GUID RecordGUID{};  // the record interface of the table's records
    // Makes NewRecord's record objects; without it NewRecord gives nil.
    TAvaRecordClass RecordClass = nullptr;
    // Builds the table on a database; without it the table class's constructor is used.
    std::function<TStdTB*(IStdDB* aDb, std::int32_t DbRecLen, std::int32_t RecLen)> CreateTable;
};

class TReferenceTableRegistry : public TInterfacedImpl<IRegisterTableProvider> {
public:
    TReferenceTableRegistry();
    ~TReferenceTableRegistry() override;

    // Adds an entry or replaces the one of the same kind and table letter.
    void Register(TReferenceTableEntry AEntry);
    bool Empty() const { return FItems.empty(); }

    ComPtr<IRegisterTableProviderItem> ItemByKey(char ADBTyp, char ATB) override;
    // The first entry of the kind whose record GUID the record answers.
    ComPtr<IRegisterTableProviderItem> ItemByRecord(char ADBTyp, IAvaRecord* ARecord) override;
    // The first entry of any kind whose record GUID the record answers.
    ComPtr<IRegisterTableProviderItem> ItemByRecordType(IAvaRecord* ARecord) override;
    // A record object with a zero-filled buffer of the entry's record length, made by the
    // entry's record class.
    ComPtr<IAvaRecord> NewRecord(char ADBTyp, char ATB) override;
    ComPtr<IRegisterTableProviderItem> ItemByClass(char ADBTyp, TStdTBClass ATableClass) override;

private:
    class TItem;
    TItem* Find(const std::function<bool(const TReferenceTableEntry&)>& APred) const;
    TItem* FindKey(char ADBTyp, char ATB) const;

    std::vector<ComPtr<TItem>> FItems;  // in registration order
};

}  // namespace kw
