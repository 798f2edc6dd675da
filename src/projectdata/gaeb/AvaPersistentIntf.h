// The interfaces of the exchange value objects and their brokers: a value object that loads
// and saves itself through a broker, a list of value objects, an element that knows its list,
// and the broker. Methods stand in their fixed method-table positions (IInterface holds 0-2).
// Value objects and brokers belong to the thread that uses them.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "QTypen.h"

namespace kw {

struct IAvaBroker;
class TAvaPersistent;

struct IAvaPersistentInterface : IInterface {
    static constexpr GUID iid = MakeGuid("{7D3AA71D-BEA6-44C5-B31D-FFD06736F181}");

    virtual ComPtr<IAvaBroker> GetBroker() = 0;              // 3
    virtual ComPtr<IInterface> GetData() = 0;                // 4
    virtual TAvaLoadFormat GetLoadFormat() = 0;              // 5
    virtual bool GetModified() = 0;                          // 6
    virtual TAvaSaveFormat GetSaveFormat() = 0;              // 7
    virtual void SetModified(bool Value) = 0;                // 8
    virtual void SetBroker(IAvaBroker* Value) = 0;           // 9
    virtual void SetLoadFormat(TAvaLoadFormat Value) = 0;    // 10
    virtual void SetSaveFormat(TAvaSaveFormat Value) = 0;    // 11
    // 12, 13: through the assigned broker, else one made from the registry that the load
    // format picks; nothing without one. A broker's exception propagates.
    virtual void Load() = 0;
    virtual void Save() = 0;
    virtual void SetData(IInterface* Value) = 0;             // 14

protected:
    ~IAvaPersistentInterface() = default;
};

struct IAvaInterfaceList : IAvaPersistentInterface {
    static constexpr GUID iid = MakeGuid("{063B126F-97DB-440D-8B7E-04ADCA3BA6C1}");

    virtual std::int32_t GetCount() = 0;                                   // 15
    // 16: entry Index (0-based); may be nil. Out of range: EListError.
    virtual ComPtr<IInterface> GetItems(std::int32_t Index) = 0;
    // 17: new entries are nil; a negative count raises EListError.
    virtual void SetCount(std::int32_t Value) = 0;
    virtual void SetItems(std::int32_t Index, IInterface* Value) = 0;      // 18
    // 19: appends Item (an IAvaInterfaceListItem learns its owner) and answers its index.
    virtual std::int32_t Add(IInterface* Item) = 0;
    // 20: saves a modified list first, then empties it and marks it modified.
    virtual void Clear() = 0;

protected:
    ~IAvaInterfaceList() = default;
};

struct IAvaInterfaceListItem : IInterface {
    static constexpr GUID iid = MakeGuid("{EC8624B0-8305-465A-94D8-A767AB5AEBB3}");

    // 3: the list that holds the element, or nil (also once that list is gone).
    virtual ComPtr<IAvaPersistentInterface> GetOwner() = 0;
    virtual void SetOwner(IAvaPersistentInterface* Value) = 0;  // 4

protected:
    ~IAvaInterfaceListItem() = default;
};

struct IAvaBroker : IInterface {
    static constexpr GUID iid = MakeGuid("{B39761C8-7530-4C90-89DF-72DC044BC9AA}");

    virtual ComPtr<IInterface> GetData() = 0;       // 3
    // 4, 5: fill AValue from the source in Data, or write AValue to it.
    virtual void Load(TAvaPersistent* AValue) = 0;
    virtual void Save(TAvaPersistent* AValue) = 0;
    virtual void SetData(IInterface* Value) = 0;    // 6

protected:
    ~IAvaBroker() = default;
};

}  // namespace kw
