#include "kernel/DbLockTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Files.h"
#include "HexDigit.h"
#include "TestPoint.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {

constexpr uint8_t kType = 2;
// Nodes read ahead at the start of a table operation: the header and the tree of a table of a
// few users and locks.
constexpr int32_t kLockNodesAhead = 4;
constexpr char kHex[] = "0123456789ABCDEF";

Dbt_Key Blank(char kind)
{
    Dbt_Key k;
    k.lRecPos = 0;
    std::memset(k.achKey, kFillerByte, sizeof k.achKey);
    k.achKey[0] = static_cast<uint8_t>(kind);
    return k;
}

void PutHex(uint8_t* p, uint16_t id)
{
    p[0] = static_cast<uint8_t>(kHex[(id >> 4) & 0xF]);
    p[1] = static_cast<uint8_t>(kHex[id & 0xF]);
}

// A byte that is no hex digit reads as 0 (the table only ever holds our own upper-case digits).
int HexValue(uint8_t c)
{
    return std::max(0, HexDigitValue(static_cast<char>(c)));
}

uint16_t GetHex(const uint8_t* p)
{
    return static_cast<uint16_t>(HexValue(p[0]) << 4 | HexValue(p[1]));
}

// The name and its NUL at p; the rest of the field keeps the filler.
void PutName(uint8_t* p, const std::string& name)
{
    std::memcpy(p, name.data(), name.size());
    p[name.size()] = 0;
}

std::string GetName(const uint8_t* p, size_t field)
{
    size_t n = 0;
    while (n < field && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Significant bytes of a search key: the key length without its trailing filler.
int Significant(const Dbt_Key& k)
{
    int n = kLockKeyLength;
    while (n > 1 && k.achKey[n - 1] == kFillerByte) --n;
    return n;
}

bool BeginsWith(const Dbt_Key& entry, const Dbt_Key& prefix, int significant)
{
    return std::memcmp(entry.achKey, prefix.achKey, static_cast<size_t>(significant)) == 0;
}

// The prefix of a lock id's 'U' entry.
Dbt_Key PrefixU(uint16_t id)
{
    Dbt_Key k = Blank('U');
    PutHex(k.achKey + 1, id);
    return k;
}

// The lock table's head bytes, locked for one operation: 0; 4105 while another process holds
// them (the caller tries again); 4320 when the lock cannot be asked at all (a network file system
// whose server is gone, no lock left): trying again at once would spin for as long as that lasts.
int32_t HeadLock(int32_t h)
{
    const int32_t rc = iOS_HeadLock(h, kLockHeadBytes);
    if (rc == 0) return 0;
    return rc == ERROR_LOCK_VIOLATION ? static_cast<int32_t>(DKE_LockFileLocked) : static_cast<int32_t>(DKE_FileIoError);
}

// One table operation: head lock, the table read again unless this process's view of it is
// current (TLockTableView), the 'L' entry; on every way out the changes are flushed and the head
// unlocked, so that no other process ever sees half a change in the cache of this one.
class TLockTableFrame {
public:
    TLockTableFrame(uint16_t f, int32_t h, TLockTableView* view = nullptr)
        : f_(f), h_(h), view_(view && view->Changes ? view : nullptr)
    {
    }
    ~TLockTableFrame() { Leave(); }
    TLockTableFrame(const TLockTableFrame&) = delete;
    TLockTableFrame& operator=(const TLockTableFrame&) = delete;

    int32_t Enter()
    {
        if (h_ == 0) return DKE_InvalidLockFile;
        INodeCache* cache = GetNodeCache();
        if (!cache) return DKE_CacheNoRoom;
        if (const int32_t rc = HeadLock(h_)) return rc;
        locked_ = true;
        TestPoint("LockTableHeld");
        // The count is read under the head lock: every change of the table is made under it.
        if (!Unchanged()) {
            if (view_) view_->Known = false;
            if (const int32_t rc = cache->FileReload(f_, 0)) return rc;
            // The header and the first nodes of the tree in one read.
            if (const int32_t rc = cache->NodesAhead(f_, 0, kLockNodesAhead)) return rc;
        }
        Dbt_Key l = Blank('L');
        const int32_t rc = KeyFirstMatch(kType, f_, l);
        if (rc == DKE_EmptyTree || rc == DKE_EntryNotFound) return DKE_LockFileBroken;
        if (rc != 0) return rc;
        lKey_ = l;
        ids_ = LT_Decode(l).Ids;
        entered_ = true;
        return 0;
    }
    int32_t EnterWithId(uint16_t id)
    {
        if (const int32_t rc = Enter()) return rc;
        return ids_.Has(id) && id != 0 ? 0 : static_cast<int32_t>(DKE_InvalidLockId);
    }
    void Leave()
    {
        if (changed_) {
            Flush();
        } else if (view_ && entered_) {
            // What this process's cache holds of the table is the file's as the count now says.
            const std::uint64_t count = Count().load();
            if ((count & 1) == 0) {
                view_->Noted = count;
                view_->Known = true;
            }
        }
        if (locked_) iOS_HeadUnlock(h_, kLockHeadBytes);
        locked_ = false;
    }

    TLockIds& Ids() { return ids_; }
    int32_t ReplaceIds()
    {
        if (const int32_t rc = Delete(lKey_)) return rc;
        lKey_ = LT_KeyL(ids_);
        return Insert(lKey_);
    }
    int32_t Insert(const Dbt_Key& k)
    {
        Changing();
        return KeyInsert(kType, f_, k);
    }
    int32_t Delete(const Dbt_Key& k)
    {
        Changing();
        return KeyDelete(kType, f_, k);
    }
    // The first entry that begins with the prefix: 0 and found, 1 when there is none.
    int32_t First(const Dbt_Key& prefix, Dbt_Key& found)
    {
        found = prefix;
        const int32_t rc = KeyFirstMatch(kType, f_, found);
        if (rc == DKE_EmptyTree || rc == DKE_EntryNotFound) return 1;
        if (rc != 0) return rc;
        return BeginsWith(found, prefix, Significant(prefix)) ? 0 : 1;
    }
    // Visits the entries that begin with the prefix in key order until visit returns true.
    template <class Visit>
    int32_t Walk(const Dbt_Key& prefix, Visit visit)
    {
        Dbt_Key k;
        int32_t rc = First(prefix, k);
        const int significant = Significant(prefix);
        while (rc == 0) {
            if (visit(k)) return 0;
            rc = FindNext(kType, f_, k);
            if (rc == DKE_EntryNotFound || rc == DKE_EmptyTree) return 0;
            if (rc == 0 && !BeginsWith(k, prefix, significant)) return 0;
        }
        return rc == 1 ? 0 : rc;
    }
    // The user id of a lock id's 'U' entry; 0 when there is none.
    int32_t UserOf(uint16_t id)
    {
        Dbt_Key u;
        return First(PrefixU(id), u) == 0 ? static_cast<int32_t>(u.lRecPos) : 0;
    }
    // The write lock entry: 0 and found, 1 when there is none.
    int32_t WriteLockEntry(Dbt_Key& found) { return First(Blank('W'), found); }
    int32_t Flush()
    {
        INodeCache* cache = GetNodeCache();
        const int32_t rc = cache ? cache->FileFlush(f_) : static_cast<int32_t>(DKE_CacheNoRoom);
        Flushed(rc == 0);
        return rc;
    }

private:
    std::atomic_ref<std::uint64_t> Count() const { return std::atomic_ref<std::uint64_t>(*view_->Changes); }
    // Whether nobody changed the table since this process's last operation ended.
    bool Unchanged() const { return view_ && view_->Known && Count().load() == view_->Noted; }
    // Before a change that may reach the file: the count goes odd (at the first change since the
    // last flush).
    void Changing()
    {
        if (view_ && !changed_) Count().store(Count().load() | 1);
        changed_ = true;
    }
    // After the flush of the changes: where all of them reached the file the count goes even,
    // one higher, and is this process's; else it stays odd and nothing is noted.
    void Flushed(bool whole)
    {
        const bool changed = changed_;
        changed_ = false;
        if (!view_ || !changed) return;
        if (!whole) {
            view_->Known = false;
            return;
        }
        const std::uint64_t count = (Count().load() | 1) + 1;
        Count().store(count);
        view_->Noted = count;
        view_->Known = true;
    }

    uint16_t f_;
    int32_t h_;
    TLockTableView* view_;
    bool locked_ = false;
    bool entered_ = false;
    bool changed_ = false;
    Dbt_Key lKey_{};
    TLockIds ids_;
};

Dbt_Key PrefixI(const std::string& name, bool withNul)
{
    Dbt_Key k = Blank('I');
    std::memcpy(k.achKey + 1, name.data(), name.size());
    if (withNul) k.achKey[1 + name.size()] = 0;
    return k;
}

Dbt_Key PrefixD(uint16_t id)
{
    Dbt_Key k = Blank('D');
    PutHex(k.achKey + 1, id);
    return k;
}

// A failing query counts as held: handing a live id to a second process is the harm to avoid.
bool IdByteHeldByOthers(int32_t h, uint16_t id)
{
    bool locked = false;
    return FileRangeLockedByOthers(h, kLockIdByteBase + id, 1, locked) != 0 || locked;
}

// False when the byte cannot be held: an id without it would look free to every other process.
bool HoldIdByte(int32_t h, uint16_t id)
{
    return FileLockRange(h, kLockIdByteBase + id, 1, FileLockMode::Shared) == 0;
}

void ReleaseIdByte(int32_t h, uint16_t id)
{
    FileUnlockRange(h, kLockIdByteBase + id, 1);
}

// Whether the process that holds id has ended without leaving the table: no open holds the id's
// byte any more, this one included (an exclusive lock of it is granted). Anything else counts as
// alive.
bool IdOwnerGone(int32_t h, uint16_t id)
{
    if (FileLockRange(h, kLockIdByteBase + id, 1, FileLockMode::Exclusive) != 0) return false;
    FileUnlockRange(h, kLockIdByteBase + id, 1);
    return true;
}

// Deletes both entries of a record lock; 4096 when either is missing (the caller found the
// other one: walks by id find the 'D' entry, walks by name the 'I' entry).
int32_t DeleteTwins(TLockTableFrame& t, const TLockEntry& d)
{
    const auto broken = [](int32_t rc) {
        return rc == DKE_EntryNotFoundForDelete || rc == DKE_EmptyTree ? static_cast<int32_t>(DKE_LockFileBroken) : rc;
    };
    if (const int32_t rc = t.Delete(LT_KeyD(d.Id, d.Name, d.Flag, d.Value))) return broken(rc);
    return broken(t.Delete(LT_KeyI(d.Id, d.Name, d.Flag, d.Value)));
}

int32_t InsertTwins(TLockTableFrame& t, uint16_t id, const std::string& name, char flag, int32_t count)
{
    const Dbt_Key d = LT_KeyD(id, name, flag, count);
    if (const int32_t rc = t.Insert(d)) return rc;
    const int32_t rc = t.Insert(LT_KeyI(id, name, flag, count));
    if (rc != 0) t.Delete(d);
    return rc;
}

// Lowers the lock of the 'D' entry by one: both entries written back, or deleted at 0.
int32_t LowerByOne(TLockTableFrame& t, const TLockEntry& d)
{
    if (const int32_t rc = DeleteTwins(t, d)) return rc;
    if (d.Value > 1) return InsertTwins(t, d.Id, d.Name, d.Flag, d.Value - 1);
    return 0;
}

// Applies step to the id's first record lock until the id has none (step deletes or lowers it).
template <class Step>
int32_t WhileRecordLocksOf(TLockTableFrame& t, uint16_t id, Step step)
{
    for (;;) {
        Dbt_Key d;
        int32_t rc = t.First(PrefixD(id), d);
        if (rc == 1) return 0;
        if (rc == 0) rc = step(t, LT_Decode(d));
        if (rc != 0) return rc;
    }
}

// Takes the locks of a process that ended without leaving out of the table: its write lock and
// its record locks. 0, or a table code.
int32_t DropLocksOf(TLockTableFrame& t, uint16_t id)
{
    Dbt_Key w;
    if (t.WriteLockEntry(w) == 0 && LT_Decode(w).Id == id) {
        if (const int32_t rc = t.Delete(w)) return rc;
    }
    return WhileRecordLocksOf(t, id, DeleteTwins);
}

// Takes what a process that ended without leaving still holds out of the table: its locks and
// its id (the 'U' entry stays, as after a leave).
int32_t ReapGoneId(TLockTableFrame& t, uint16_t id)
{
    if (const int32_t rc = DropLocksOf(t, id)) return rc;
    if (t.Ids().Has(id)) {
        t.Ids().Set(id, false);
        if (t.Ids().Count > 0) --t.Ids().Count;
        if (const int32_t rc = t.ReplaceIds()) return rc;
    }
    return 0;
}

// A holder in the way that has ended gives its locks up: 0 when it had (the caller looks again),
// 1 when it is alive (or the id is the caller's own), else a table code.
int32_t ReapIfGone(TLockTableFrame& t, int32_t h, uint16_t id, uint16_t own)
{
    if (id == own || !IdOwnerGone(h, id)) return 1;
    return ReapGoneId(t, id);
}

}  // namespace

void TLockIds::Set(uint16_t id, bool on)
{
    if (id > kMaxLockId) return;
    const auto mask = static_cast<uint8_t>(1u << (id % 8));
    if (on)
        Bits[id / 8] |= mask;
    else
        Bits[id / 8] &= static_cast<uint8_t>(~mask);
}

std::string LT_LockName(const char* name)
{
    if (!name) return std::string();
    return std::string(name, strnlen(name, kLockNameMax));
}

Dbt_Key LT_KeyL(const TLockIds& ids)
{
    Dbt_Key k = Blank('L');
    StoreU16(k.achKey + 1, ids.Count);
    std::memcpy(k.achKey + 3, ids.Bits.data(), ids.Bits.size());
    return k;
}

Dbt_Key LT_KeyU(uint16_t id, int32_t userId)
{
    Dbt_Key k = Blank('U');
    PutHex(k.achKey + 1, id);
    k.lRecPos = userId;
    return k;
}

Dbt_Key LT_KeyD(uint16_t id, const std::string& name, char flag, int32_t count)
{
    Dbt_Key k = Blank('D');
    PutHex(k.achKey + 1, id);
    PutName(k.achKey + 3, name.substr(0, kLockNameMax));
    k.achKey[34] = static_cast<uint8_t>(flag);
    k.lRecPos = count;
    return k;
}

Dbt_Key LT_KeyI(uint16_t id, const std::string& name, char flag, int32_t count)
{
    Dbt_Key k = Blank('I');
    PutName(k.achKey + 1, name.substr(0, kLockNameMax));
    k.achKey[32] = static_cast<uint8_t>(flag);
    PutHex(k.achKey + 33, id);
    k.lRecPos = count;
    return k;
}

Dbt_Key LT_KeyW(uint16_t id, const std::string& area)
{
    Dbt_Key k = Blank('W');
    PutName(k.achKey + 1, area.substr(0, kLockNameMax));
    PutHex(k.achKey + 32, id);
    return k;
}

TLockEntry LT_Decode(const Dbt_Key& key)
{
    TLockEntry e;
    const uint8_t* p = key.achKey;
    e.Value = key.lRecPos;
    switch (p[0]) {
    case 'L':
        e.Ids.Count = LoadU16(p + 1);
        std::memcpy(e.Ids.Bits.data(), p + 3, e.Ids.Bits.size());
        break;
    case 'U': e.Id = GetHex(p + 1); break;
    case 'D':
        e.Id = GetHex(p + 1);
        e.Name = GetName(p + 3, 31);
        e.Flag = static_cast<char>(p[34]);
        break;
    case 'I':
        e.Name = GetName(p + 1, 31);
        e.Flag = static_cast<char>(p[32]);
        e.Id = GetHex(p + 33);
        break;
    case 'W':
        e.Name = GetName(p + 1, 31);
        e.Id = GetHex(p + 32);
        break;
    default: return TLockEntry{};
    }
    e.Kind = static_cast<char>(p[0]);
    return e;
}

bool iLT_IdOwnerGone(int32_t h, uint16_t id)
{
    return h > 0 && id != 0 && IdOwnerGone(h, id);
}

int32_t iLT_Init(uint16_t f, int32_t h, const char* /*name*/)
{
    if (h == 0) return DKE_InvalidLockFile;
    INodeCache* cache = GetNodeCache();
    if (!cache) return DKE_CacheNoRoom;
    if (const int32_t rc = cache->FileReload(f, 1)) return rc;
    if (const int32_t rc = HeadLock(h)) return rc;
    uint8_t type = 0;
    int32_t rc = 0;
    if (xKeyFileVersion(f, type) != 0 || type != kType) {
        rc = KeyFileInit(kType, f, h, kLockKeyLength);
        if (rc == 0) rc = KeyInsert(kType, f, LT_KeyL(TLockIds{}));
        const int32_t flush = cache->FileFlush(f);
        if (rc == 0) rc = flush;
    }
    iOS_HeadUnlock(h, kLockHeadBytes);
    return rc;
}

int32_t iLT_UserEnter(uint16_t f, int32_t h, int32_t userId, uint16_t& lockId, bool reuse, TLockTableView* view)
{
    lockId = 0;
    TLockTableFrame t(f, h, view);
    if (const int32_t rc = t.Enter()) return rc;
    if (reuse) {
        // Every id in use, not only the first Count: ids 1 and 5 in use give a count of 2.
        for (uint16_t n = 1; n <= kMaxLockId; ++n) {
            if (!t.Ids().Has(n) || t.UserOf(n) != userId) continue;
            // A live process still holds its id: handing it out would make two owners.
            if (IdByteHeldByOthers(h, n) || !HoldIdByte(h, n)) continue;
            // The id starts without any lock of the process that had it: otherwise that one's
            // records stay refused to everyone else for as long as the newcomer keeps the id.
            int32_t rc = DropLocksOf(t, n);
            if (rc == 0) rc = t.Flush();
            if (rc != 0) {
                ReleaseIdByte(h, n);
                return rc;
            }
            lockId = n;
            return 0;
        }
    }
    uint16_t id = 0;
    for (uint16_t n = 1; n <= kMaxLockId && id == 0; ++n)
        if (!t.Ids().Has(n)) id = n;
    if (id == 0) return DKE_LockIdsExhausted;
    if (!HoldIdByte(h, id)) return DKE_FileIoError;
    const auto failed = [&](int32_t rc) {
        ReleaseIdByte(h, id);
        return rc;
    };
    t.Ids().Set(id, true);
    ++t.Ids().Count;
    if (const int32_t rc = t.ReplaceIds()) return failed(rc);
    Dbt_Key old;
    if (t.First(PrefixU(id), old) == 0) {
        if (const int32_t rc = t.Delete(old)) return failed(rc);
    }
    if (const int32_t rc = t.Insert(LT_KeyU(id, userId))) return failed(rc);
    if (const int32_t rc = t.Flush()) return failed(rc);
    lockId = id;
    return 0;
}

int32_t iLT_UserLeave(uint16_t f, int32_t h, uint16_t lockId, int32_t& count, TLockTableView* view)
{
    int32_t rc = 0;
    {
        TLockTableFrame t(f, h, view);
        if ((rc = t.EnterWithId(lockId)) != 0) return rc;
        t.Ids().Set(lockId, false);
        if (t.Ids().Count > 0) --t.Ids().Count;
        count = t.Ids().Count;
        if ((rc = WhileRecordLocksOf(t, lockId, DeleteTwins)) != 0) {
            t.Flush();
            return rc;
        }
        if ((rc = t.ReplaceIds()) != 0) return rc;
        if ((rc = t.Flush()) != 0) return rc;
        ReleaseIdByte(h, lockId);
    }
    if (INodeCache* cache = GetNodeCache()) cache->FileReload(f, 0);
    return 0;
}

int32_t iLT_LockRecord(uint16_t f, int32_t h, uint16_t lockId, int32_t& holderUserId, const char* recordName,
                       bool exclusive, TLockTableView* view)
{
    TLockTableFrame t(f, h, view);
    if (const int32_t rc = t.EnterWithId(lockId)) return rc;
    const std::string name = LT_LockName(recordName);
    TLockEntry own;
    int32_t rc = 0;
    // Locks of a holder that has ended are taken out of the way, then the table is read again (a
    // table whose entries do not come out that way is broken).
    for (int round = 0;; ++round) {
        if (round > kMaxLockId) return DKE_LockFileBroken;
        Dbt_Key w;
        if (t.WriteLockEntry(w) == 0) {
            const TLockEntry we = LT_Decode(w);
            // The holder's own write lock does not keep it from its records: a pass that walks
            // a table under the database lock would otherwise wait for itself.
            if (we.Id != lockId && name.compare(0, we.Name.size(), we.Name) == 0) {
                if ((rc = ReapIfGone(t, h, we.Id, lockId)) == 0) continue;
                if (rc != 1) return rc;
                holderUserId = t.UserOf(we.Id);
                return DKE_WriteInProgress;
            }
        }
        own = TLockEntry{};
        int32_t blocker = -1;
        rc = t.Walk(PrefixI(name, true), [&](const Dbt_Key& k) {
            const TLockEntry e = LT_Decode(k);
            if (e.Id == lockId) {
                own = e;
                return true;
            }
            if (e.Flag == 'X') {
                blocker = e.Id;
                return true;
            }
            return false;
        });
        if (rc != 0) return rc;
        if (blocker < 0) break;
        if ((rc = ReapIfGone(t, h, static_cast<uint16_t>(blocker), lockId)) == 0) continue;
        if (rc != 1) return rc;
        holderUserId = t.UserOf(static_cast<uint16_t>(blocker));
        return DKE_RecordLockedExclusively;
    }
    int32_t count = 0;
    if (own.Kind == 'I') {
        count = own.Value;
        own.Kind = 'D';
        if ((rc = DeleteTwins(t, own)) != 0) return rc;
    }
    if ((rc = InsertTwins(t, lockId, name, exclusive ? 'X' : 'Y', count + 1)) != 0) return rc;
    return t.Flush();
}

int32_t iLT_UnlockRecord(uint16_t f, int32_t h, uint16_t lockId, const char* recordName, TLockTableView* view)
{
    TLockTableFrame t(f, h, view);
    if (const int32_t rc = t.EnterWithId(lockId)) return rc;
    const std::string name = LT_LockName(recordName);
    TLockEntry own;
    int32_t rc = t.Walk(PrefixI(name, true), [&](const Dbt_Key& k) {
        const TLockEntry e = LT_Decode(k);
        if (e.Id != lockId) return false;
        own = e;
        return true;
    });
    if (rc != 0) return rc;
    if (own.Kind != 'I') return DKE_RecordNotLocked;
    if ((rc = LowerByOne(t, own)) != 0) return rc;
    return t.Flush();
}

int32_t iLT_UnlockAll(uint16_t f, int32_t h, uint16_t lockId, TLockTableView* view)
{
    TLockTableFrame t(f, h, view);
    if (const int32_t rc = t.EnterWithId(lockId)) return rc;
    if (const int32_t rc = WhileRecordLocksOf(t, lockId, LowerByOne)) return rc;
    return t.Flush();
}

int32_t iLT_WriteLock(uint16_t f, int32_t h, uint16_t lockId, int32_t& holderUserId, const char* areaName, TLockTableView* view)
{
    TLockTableFrame t(f, h, view);
    if (const int32_t rc = t.EnterWithId(lockId)) return rc;
    const std::string area = LT_LockName(areaName);
    // Locks of a holder that has ended are taken out of the way, then the table is read again (a
    // table whose entries do not come out that way is broken).
    for (int round = 0; t.Ids().Count >= 2; ++round) {
        if (round > kMaxLockId) return DKE_LockFileBroken;
        Dbt_Key w;
        if (t.WriteLockEntry(w) == 0) {
            const uint16_t holder = LT_Decode(w).Id;
            const int32_t rc = ReapIfGone(t, h, holder, lockId);
            if (rc == 0) continue;
            if (rc != 1) return rc;
            holderUserId = t.UserOf(holder);
            return DKE_WriteInProgress;
        }
        int32_t other = -1;
        int32_t rc = t.Walk(PrefixI(area, false), [&](const Dbt_Key& k) {
            const TLockEntry e = LT_Decode(k);
            if (e.Id == lockId) return false;
            other = e.Id;
            return true;
        });
        if (rc != 0) return rc;
        if (other < 0) break;
        if ((rc = ReapIfGone(t, h, static_cast<uint16_t>(other), lockId)) == 0) continue;
        if (rc != 1) return rc;
        holderUserId = t.UserOf(static_cast<uint16_t>(other));
        return DKE_WriteBlockedByRecordLock;
    }
    if (const int32_t rc = t.Insert(LT_KeyW(lockId, area))) return rc;
    return t.Flush();
}

int32_t iLT_WriteUnlock(uint16_t f, int32_t h, uint16_t lockId, TLockTableView* view)
{
    TLockTableFrame t(f, h, view);
    if (const int32_t rc = t.EnterWithId(lockId)) return rc;
    Dbt_Key w;
    const int32_t found = t.WriteLockEntry(w);
    if (found == 1) return DKE_NoWriteLock;
    if (found != 0) return found;
    if (const int32_t rc = t.Delete(w)) return rc;
    return t.Flush();
}

int32_t iLT_FindWriteLock(uint16_t f, int32_t h, bool& found, TLockEntry& entry, TLockTableView* view)
{
    found = false;
    TLockTableFrame t(f, h, view);
    if (const int32_t rc = t.Enter()) return rc;
    Dbt_Key w;
    const int32_t rc = t.WriteLockEntry(w);
    if (rc == 1) return 0;
    if (rc != 0) return rc;
    found = true;
    entry = LT_Decode(w);
    return 0;
}

}  // namespace kw
