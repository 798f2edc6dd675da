// Table adapters: one adapter wraps one table and hands out two narrow views of it, a modifier
// (write a record object, delete, write a batch) and a locker. Only the bill-of-quantities header
// table of a bill-of-quantities database gets a working modifier; every other table gets one that
// does nothing. Made through TCoFactory; an adapter and its views belong to one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AnsiString.h"
#include "AvaRecordIntf.h"
#include "Interfaces.h"
#include "StdTbServices.h"

namespace kw {

// A table's write operations as a record-object caller sees them. Keys are UTF-8 text, turned
// into the table's CP1252 key bytes (every byte survives the round trip). Methods in their
// fixed method-table positions (IInterface holds 0-2).
struct IStdTbModifying : IInterface {
    static constexpr GUID iid = MakeGuid("{54442C8A-560A-403F-86A5-3E4D8CD249C7}");
    // 3: stores AData's record under AKey on AIndex; the key of the stored record, "" when the
    // view writes nothing for this record.
    virtual std::string UpdateRec(IAvaRecord* AData, char AIndex, const std::string& AKey) = 0;
    // 4: deletes the record with AKey on AIndex; true when nothing failed.
    virtual bool DeleteRec(char AIndex, const std::string& AKey) = 0;
    // 5: writes the records of AInput under the keys of AKeys (same order).
    virtual bool UpdateBatch(const std::vector<AnsiString>* AKeys, std::vector<std::vector<std::uint8_t>>* AInput) = 0;

protected:
    ~IStdTbModifying() = default;
};

// A table's record locks. Keys as for IStdTbModifying.
struct IStdTbLocking : IInterface {
    static constexpr GUID iid = MakeGuid("{ED4F283A-CFD0-4B05-91B6-18FD83E63314}");
    virtual std::int32_t LockRec(const std::string& AKey) = 0;    // 3: 0 = done
    virtual std::int32_t UnLockRec(const std::string& AKey) = 0;  // 4: 0 = done

protected:
    ~IStdTbLocking() = default;
};

// One table with its views. A query for IStdTbModifying or IStdTbLocking hands out the
// adapter's modifier or locker (the same object while anyone holds it).
struct IStdTbAdapter : IInterface {
    static constexpr GUID iid = MakeGuid("{CA4D9C43-C66E-4F65-9107-89800459B039}");
    virtual ComPtr<IStdTB> GetTB() = 0;  // 3
    // 4: an owning adapter stops owning and frees its table first; the new table is not owned.
    virtual void SetTB(const ComPtr<IStdTB>& Value) = 0;
    virtual bool GetIsOwner() = 0;            // 5: the adapter frees its table when it goes
    virtual void SetIsOwner(bool Value) = 0;  // 6

protected:
    ~IStdTbAdapter() = default;
};

// What an adapter hands out as its modifier; chosen once, at the first request.
enum class TStdTbModifyingKind : std::uint8_t { None, LvRecord, Null };

class TStdTbModifying;
class TStdTbLocking;

class TStdTbAdapter final : public TInterfacedImpl<IStdTbAdapter> {
public:
    // Takes ATb (may be nil); AIsOwner: the adapter frees it with FreeMe when it goes. The
    // adapter reaches its table through the table's weak link: once the table has been freed
    // elsewhere, TB is nil and the adapter frees nothing.
    TStdTbAdapter(const ComPtr<IStdTB>& ATb, bool AIsOwner);
    ~TStdTbAdapter() override;

    HRESULT QueryInterface(const GUID& riid, void** obj) override;

    ComPtr<IStdTB> GetTB() override;
    void SetTB(const ComPtr<IStdTB>& Value) override;
    bool GetIsOwner() override { return FIsOwner; }
    void SetIsOwner(bool Value) override { FIsOwner = Value; }

    // The modifier: for table letter 'A' of a database of kind 'A' the one that writes bill
    // header records, else the one that writes nothing (also without a table or database).
    // The kind is chosen at the first request; the object lives while anyone holds it, and a
    // new one of the same kind is made when the last holder has let it go.
    ComPtr<IStdTbModifying> StdTbModifying();
    // The locker, made the same way.
    ComPtr<IStdTbLocking> StdTbLocking();

private:
    friend class TStdTbModifying;
    friend class TStdTbLocking;

    bool FIsOwner;
    // Not counted: a count would not keep the table alive, and releasing it after the table
    // was freed elsewhere would touch freed memory. The connector tells whether it lives.
    IStdTB* FTB = nullptr;
    ComPtr<IStdTBConnector> FTBConnector;
    TStdTbModifyingKind FModifyingKind = TStdTbModifyingKind::None;
    // The views hold the adapter; it only knows them while they live (they clear these).
    TStdTbModifying* FStdTbModifying = nullptr;
    TStdTbLocking* FStdTbLocking = nullptr;
};

// Base of the modifiers: works through the adapter it holds.
class TStdTbModifying : public TInterfacedImpl<IStdTbModifying> {
public:
    explicit TStdTbModifying(TStdTbAdapter* AOwner);
    ~TStdTbModifying() override;

protected:
    ComPtr<IStdTbAdapter> FOwner;
};

// Writes bill-of-quantities header records to the adapter's table.
class TStdTbLVRecordModifying final : public TStdTbModifying {
public:
    using TStdTbModifying::TStdTbModifying;
    // For a record object with IAvaLvRecord: the table's UpDateRec on its record buffer, the
    // stored key as UTF-8; otherwise "" and nothing written.
    std::string UpdateRec(IAvaRecord* AData, char AIndex, const std::string& AKey) override;
    bool DeleteRec(char AIndex, const std::string& AKey) override;
    bool UpdateBatch(const std::vector<AnsiString>* AKeys, std::vector<std::vector<std::uint8_t>>* AInput) override;
};

// The modifier of every other table: reports success and writes, deletes nothing. Callers
// rely on not writing through it.
class TNullStdTbModifying final : public TStdTbModifying {
public:
    using TStdTbModifying::TStdTbModifying;
    std::string UpdateRec(IAvaRecord*, char, const std::string&) override { return {}; }
    bool DeleteRec(char, const std::string&) override { return true; }
    bool UpdateBatch(const std::vector<AnsiString>*, std::vector<std::vector<std::uint8_t>>*) override { return true; }
};

// The locker: answers 0 and locks nothing; callers rely on never blocking through it.
class TStdTbLocking final : public TInterfacedImpl<IStdTbLocking> {
public:
    explicit TStdTbLocking(TStdTbAdapter* AOwner);
    ~TStdTbLocking() override;
    std::int32_t LockRec(const std::string&) override { return 0; }
    std::int32_t UnLockRec(const std::string&) override { return 0; }

private:
    ComPtr<IStdTbAdapter> FOwner;
};

}  // namespace kw
