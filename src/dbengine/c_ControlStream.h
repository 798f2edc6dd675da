// The control file DATA.QDC of a data folder: revision counters per (database kind, table)
// that tell other processes a table changed, a byte of data states, and the list of users
// with databases of the folder open. One stream per file and process (TControlStream), shared
// through the process-wide TControlStreams; each open database reaches it through its
// TControlList. Processes coordinate through byte-range locks on the file. No threads: a
// process uses its streams from the thread that uses the database engine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Exception.h"
#include "KwFileStream.h"
#include "QTypen.h"

namespace kw {

// File layout.
inline constexpr int32_t kCtlCounterBytes = 26 * 26 * 4;      // 2704: revision counters
inline constexpr int32_t kCtlDataStatesOffset = kCtlCounterBytes;
inline constexpr int32_t kCtlUserListOffset = kCtlDataStatesOffset + 1;  // 2705
inline constexpr const char* kControlFileName = "DATA.QDC";
// A region lock waits this long before the operation raises EStreamError.
inline constexpr uint32_t kCtlLockWaitMs = 3000;

inline constexpr const char* kCtlLockRegionFormat = "LockRegion %d, %d";
inline constexpr const char* kCtlUnlockRegionFormat = "UnLockRegion %d, %d";
inline constexpr const char* kCtlWriteRegionFormat = "WriteRegion %d, %d";
inline constexpr const char* kCtlEmptyNameText = "Name of ControlStream is empty.";
inline constexpr const char* kCtlNotOpenText = "Need to open ControlStream first.";
inline constexpr const char* kCtlInvalidTableText = "Attempt to access invalid table object";
inline constexpr const char* kCtlShortWriteText = "Assertion failure";
inline constexpr const char* kCtlExceptionTag = "TControlStream";

// A region of the control file could not be locked, unlocked or written.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// 26 x 26 counters, indexed [kind - 'A'][table - 'A'].
using t_TableCounter = std::array<int32_t, 26 * 26>;
// The 26 counters of one kind as the file holds them (little-endian, tables 'A'..'Z').
using TKindRevisions = std::array<uint8_t, 26 * 4>;

class TControlStream : public TKwFileStream {
public:
    // Opens or creates the file (read and write, shared with every other opener); raises
    // Exception "Cannot open file ..." when it cannot. A file shorter than 2705 bytes is
    // initialised (under the lock of [0, 2705), unless another opener did it meanwhile);
    // raises EStreamError when that cannot be written.
    explicit TControlStream(const std::string& aFileName);
    // Removes this process's users (last added first), closes, deletes the file when nobody
    // else has it open. Never throws.
    ~TControlStream() override;

    bool IsControlStream() const override { return true; }

    // Transfers at Position (which they do not move): the bytes moved, 0 for a count <= 0 or
    // on failure.
    int32_t Read(void* Buffer, int32_t Count);
    int32_t Write(const void* Buffer, int32_t Count);
    int64_t Position() const { return FPosition; }
    void SetPosition(int64_t Value) { FPosition = Value; }

    // The counter in the file; -1 when it cannot be read or the letters are not 'A'..'Z'.
    int32_t GetRevision(char DB, char TB);
    // Every counter of the kind as the file holds it now, in one read; false when it cannot be
    // read or DB is not 'A'..'Z'. The view of HasRevisionChanged stays as it is.
    bool ReadKindRevisions(char DB, TKindRevisions& Bytes);
    // True when the file's counter differs from the one last seen (which it then becomes), and
    // when it cannot be read (refreshing is the safe side).
    // aKind: the kind's counters as read in one piece (ReadKindRevisions) where nobody can have
    // moved them since; the table's counter is then taken from them instead of the file.
    bool HasRevisionChanged(char DB, char TB, const TKindRevisions* aKind = nullptr);
    bool GetModified(char DB, char TB) const;
    // False forgets the table's counted changes; true counts one while locked, else publishes
    // it at once. Raises EStreamError when the counter's region cannot be locked or the
    // counter not written (the change then stays uncounted).
    void SetModified(char DB, char TB, bool Value);
    // Publishes one change for every table of the kind with counted changes.
    void SyncRevisions(char DB);
    // The same for every kind.
    void SyncAllRevisions();
    // Counters as the file holds them now; counted changes forgotten.
    void ResetRevisionMap();

    void Lock() { ++FLockCount; }
    void Unlock() {
        if (FLockCount > 0) --FLockCount;
    }
    bool IsLocked() const { return FLockCount > 0; }

    // Read from the file every time (a failed read gives and keeps the empty set).
    TDataStates GetDataStates();
    // Writes the byte unless it equals the value last read or written; raises EStreamError
    // when the region cannot be locked or the byte not written.
    void SetDataStates(TDataStates Value);

    // The user's index in the list; -1 for an empty line. A line of a user already listed
    // (same 2nd and 5th field, any case) is not added again.
    int32_t AddUser(const std::string& UserInfo);
    // Removes a line this process added: its former index, or -1 (nothing changed) for a line
    // this process did not add or that is gone.
    int32_t DeleteUser(const std::string& UserInfo);
    // The list as the file holds it now; nothing for a nil list.
    void GetUserList(std::vector<std::string>* AList);

    // How many control lists of this process use the stream.
    int32_t& Reference() { return FReference; }

private:
    // An exclusive region lock for one scope: Release unlocks (raising on failure); leaving the
    // scope by an exception unlocks quietly.
    class TRegionGuard {
    public:
        TRegionGuard(TControlStream& Stream, int64_t Offset, int64_t Length);
        ~TRegionGuard();
        TRegionGuard(const TRegionGuard&) = delete;
        TRegionGuard& operator=(const TRegionGuard&) = delete;
        void Release();

    private:
        TControlStream& FStream;
        int64_t FOffset, FLength;
        bool FReleased = false;
    };

    void LockRegion(int64_t Offset, int64_t Length);
    void UnlockRegion(int64_t Offset, int64_t Length);
    bool ReadAt(int64_t Offset, void* Buffer, int32_t Count);
    // Writes all Count bytes at Offset; raises EStreamError when fewer reach the file.
    void WriteAll(int64_t Offset, const void* Buffer, int32_t Count);
    // ReadAt for bytes of the counters: from the mapping of them when there is one.
    bool ReadCounters(int64_t Offset, void* Buffer, int32_t Count);
    bool ReadCounter(char DB, char TB, int32_t& Value);
    void Publish(char DB, char TB);
    int64_t FileSize();
    void LoadUserList();
    void WriteUserList();

    int64_t FPosition = 0;
    int32_t FReference = 0;
    std::vector<std::string> FUserList;
    std::vector<std::string> FAddedUsers;
    int32_t FLockCount = 0;
    TDataStates FDataStates;
    t_TableCounter FTableChanges{};
    t_TableCounter FRemoteRevisionMap{};
    // The counters as every process sees them (a shared mapping of the file's first
    // kCtlCounterBytes); nil when they are read from the file. Where the mapping may be written
    // (FCountersWritable), a publication stores its counter there instead of writing the file.
    uint8_t* FCounters = nullptr;
    bool FCountersWritable = false;
};

// The process's streams, owned here.
class TControlStreams {
public:
    TControlStreams() = default;
    TControlStreams(const TControlStreams&) = delete;
    TControlStreams& operator=(const TControlStreams&) = delete;

    // -1 for nil; the index of a stream already listed; else appended with one reference more.
    int32_t Add(std::unique_ptr<TControlStream> AControlStream);
    // The stream of the file (one path rule: SamePath), searching from the last added; nil.
    TControlStream* GetStream(const std::string& aFile) const;
    // One reference less; at 0 the stream is freed. The references left; 0 for an unknown stream.
    int32_t RemoveStream(TControlStream* AControlStream);
    std::size_t Count() const { return FStreams.size(); }

private:
    std::vector<std::unique_ptr<TControlStream>> FStreams;
};

// The process-wide list, made on first use.
TControlStreams& ControlStreams();

// What a control list needs of its database's shared state.
class IControlListOwner {
public:
    // The database's data file name; "" while it has none.
    virtual std::string ControlListDataFileName() = 0;

protected:
    ~IControlListOwner() = default;
};

// What a control list needs of a table: the kind letter of its database, its own letter, and
// the notice that another process changed it. The database layer passes its tables through it.
class IControlListTable {
public:
    virtual char ControlDbKind() = 0;
    virtual char ControlTableLetter() = 0;
    // The table's reference value is out of date (its RefValueChanged).
    virtual void ControlRefValueChanged() = 0;

protected:
    ~IControlListTable() = default;
};
// The database provider's DoTableStampList, answered by the provider unit; false (table stamps
// off) while no provider is registered.
using TTableStampListQuery = bool (*)();
TTableStampListQuery SetTableStampListQuery(TTableStampListQuery Query);

class TControlList {
public:
    // FileName = the folder of the owner's data file + "DATA.QDC" ("" while it has none).
    explicit TControlList(IControlListOwner* aOwner);
    explicit TControlList(const std::string& AName);
    ~TControlList();
    TControlList(const TControlList&) = delete;
    TControlList& operator=(const TControlList&) = delete;

    // True; the folder's stream of this process, or a new one. An empty name is reported
    // through the assertion hook; a file that cannot be opened raises.
    bool Open();
    void Close();
    bool IsOpen() const { return FStream != nullptr; }
    const std::string& FileName() const { return FFileName; }
    void SetDBTyp(char Value) { FDBTyp = Value; }
    char DBTyp() const { return FDBTyp; }

    // Whether another process changed the table since this one last looked (then the table is
    // told); false while no stream is open or table stamps are off. A nil table fails the
    // assertion kCtlInvalidTableText.
    // aKind: the counters of kind aKindDb as HasRevisionChanged takes them, for a table of that kind.
    bool IsTableChanged(IControlListTable* aTable, char aKindDb = 0, const TKindRevisions* aKind = nullptr);
    // Counts or publishes a change of the table; false (and kCtlNotOpenText through the
    // assertion hook) while no stream is open.
    bool TableModify(IControlListTable* aTable);
    // The stream's ReadKindRevisions; false while no stream is open. Whatever the table stamps'
    // switch says: caches of the files of a kind follow its counters.
    bool KindRevisions(char DB, TKindRevisions& Bytes);

    bool AddLockUser(const std::string& aUser);
    bool DeleteLockUser(const std::string& aUser);
    void GetLockUser(std::vector<std::string>* aL);
    // aL := the lines of aFL with at least two '|'; the current user's record when none has.
    static void GetLockUser(const std::vector<std::string>* aFL, std::vector<std::string>* aL);

    // Takes this list's hold of the stream's lock (a second call while held changes nothing).
    void Lock();
    // Gives this list's hold up; the last hold of the stream to go publishes every change counted
    // meanwhile, of any kind.
    void Unlock();

    TDataStates GetDataStates();
    void SetDataStates(TDataStates Value);
    void SetActivBackup(bool Value);
    void SetActivDataConvert(bool Value);
    void SetActivDataRebuild(bool Value);
    bool DataModified();

private:
    void SetState(TDataState State, bool Value);

    TControlStream* FStream = nullptr;
    std::string FFileName;
    bool FModified = false;
    bool FHoldsLock = false;
    char FDBTyp = '\0';
    std::string FLastUser;
};

// The user names (2nd field) of the lock-user list of the control file in Folder; empty when
// the folder has none. Installed as DoLockingStream's lock-user reader.
std::vector<std::string> ControlFileLockUsers(const std::string& Folder);

// The unit's start-up (installs the lock-user reader) and shut-down (removes it, frees the
// streams). Never throw.
void ControlStreamInitialization() noexcept;
void ControlStreamFinalization() noexcept;
// For tests: every stream freed.
void ControlStreamsResetForTests() noexcept;

}  // namespace kw
