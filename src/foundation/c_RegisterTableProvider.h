// The table registry: per database kind, which table class serves which table letter, with its
// record length, and record objects of a table's layout. The embedding program assigns the
// process-wide registry; the table layer, the record objects and the database engine look up
// through it. The holder and the FindTableItem… lookups may be called from any thread.
#pragma once

#include <cstdint>

#include "AvaRecordIntf.h"
#include "Interfaces.h"
#include "StdTbServices.h"

namespace kw {

// One entry of the registry. Methods in their fixed method-table positions (IInterface holds
// 0-2); positions not listed are not called by the framework.
struct IRegisterTableProviderItem : IInterface {
    static constexpr GUID iid = MakeGuid("{45EEA6B9-AA98-4246-AC5F-7FEB20E1E42E}");
    // 3: the table record length in bytes, header included.
    virtual std::int32_t RecordLength() = 0;
    // 4: the table class (its name is the table's name).
    virtual TStdTBClass TableClass() = 0;
    // 8
    virtual char TableLetter() = 0;
    // 11: the identifier of the record class in the record-class registry (the GUID of its
    // record interface).
    virtual void RecordGUID(GUID& out) = 0;
    // 15: a new table object on the database, registered there so that its GetTable finds it.
    virtual TStdTB* CreateTable(IStdDB* aDb, std::int32_t DbRecLen, std::int32_t RecLen) = 0;

protected:
    ~IRegisterTableProviderItem() = default;
};

// Interface identity of our own: the registry is reached only through the holder below, never
// by a query from outside.
inline constexpr GUID kIID_IRegisterTableProvider = MakeGuid("{63134305-8F9E-451E-A0B7-D5676E790D46}");

// The registry. A database kind is given by its key letter. Every lookup answers nil when it
// knows no entry; none of them raises.
struct IRegisterTableProvider : IInterface {
    static constexpr GUID iid = kIID_IRegisterTableProvider;
    // The entry of a table letter in a database of the kind.
    virtual ComPtr<IRegisterTableProviderItem> ItemByKey(char ADBTyp, char ATB) = 0;
    // The entry of the table that stores records of ARecord's kind in a database of the kind.
    virtual ComPtr<IRegisterTableProviderItem> ItemByRecord(char ADBTyp, IAvaRecord* ARecord) = 0;
    // The entry of a table that stores records of ARecord's kind, whatever the database kind.
    virtual ComPtr<IRegisterTableProviderItem> ItemByRecordType(IAvaRecord* ARecord) = 0;
    // A fresh record object of the table's layout.
    virtual ComPtr<IAvaRecord> NewRecord(char ADBTyp, char ATB) = 0;
    // The entry of a table class in a database of the kind.
    virtual ComPtr<IRegisterTableProviderItem> ItemByClass(char ADBTyp, TStdTBClass ATableClass) = 0;

protected:
    ~IRegisterTableProvider() = default;
};

// The registry the embedding program assigns: nil until then, cleared by the unit's shut-down
// step. Nothing in the library assigns it.
void SetRegisterTableProvider(ComPtr<IRegisterTableProvider> AProvider);
ComPtr<IRegisterTableProvider> RegisterTableProvider();

// Lookups through the assigned registry: the entry, or nil. Without a registry they find
// nothing and create nothing; a record that is no record object finds nothing.
void FindTableItem(char ADBTyp, char ATB, ComPtr<IRegisterTableProviderItem>& AItem);
void FindTableItemByRecord(char ADBTyp, IInterface* ARecord, ComPtr<IRegisterTableProviderItem>& AItem);
void FindTableItemByRecordType(IAvaRecord* ARecord, ComPtr<IRegisterTableProviderItem>& AItem);

// The unit's shut-down step: lets go of the registry. Never throws.
void RegisterTableProviderFinalization() noexcept;

}  // namespace kw
