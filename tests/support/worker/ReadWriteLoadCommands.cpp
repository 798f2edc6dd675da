// Worker commands of the read-write load on the probe table of the database commands' session
// (sdbopen first): a writer of records of its own ids and a reader of the stored records
// (ReadWriteLoad.h), each for a time on the real clock, and one full check of the stored records.
//   rwwrite <first id> <ids> <ms> <log file> <seed>  -> ok <inserts> <deletes> <failures>
//       Inserts and deletes records of the ids first..first+ids-1 at random keys (a random group,
//       the name of the id; half of the writes delete one of its records), one write each with
//       its own temporary write lock, for ms milliseconds. The log gets "? i <id> <grp> <payload>"
//       or "? d <id>" before each write, "i <id> <grp> <payload>" or "d <id>" after its success
//       and "x <code>" after a failure (-1: the look-up before a delete found another record,
//       -2: an exception); every line reaches the file before the write that follows, so that
//       the acknowledged writes of a killed writer are known. Test points "ReadWriteLoad.Written" (the write
//       returned success, nothing logged yet) and "ReadWriteLoad.Logged" (acknowledged) let a test
//       kill the writer after its n-th write.
//   rwread <first id> <ids> <ms> <seed>  -> ok <reads> <misses> <wrong> <refused> <longest> [<first failure>]
//       Random look-ups of the stored records first..first+ids-1 by index '1' and by index '2',
//       and walks on index '2' through a group, a few steps from a stored record or from the
//       group's first key to its end, for ms milliseconds.
//       A miss: not found, a walk that skips a stored record or goes out of key order, any other
//       code; wrong: a record whose bytes differ from the stored ones. With "locks" after the seed
//       the lock code 4319 (a writer kept the reader out for longer than it waits) is an answer,
//       not a miss. refused: the reads answered 4319 (misses or not); longest: the longest call
//       of the engine among the reads, in milliseconds.
//   rwcheck <first id> <ids>  -> the same reply for one pass: every stored record looked up by
//       both indexes, every group walked from its first key to its end.
//   rwkeycache <nodes>  -> ok   (the node cache's size for key files opened afterwards: after
//       sdbattach, before sdbopen; a small cache reads more nodes from the disk)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "DatabaseSession.h"
#include "QUtils.h"
#include "ReadWriteLoad.h"
#include "TestPoint.h"
#include "WorkerCommands.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"

namespace kwtest {

namespace {

// Steps of a short walk of the timed reader.
constexpr int kWalkSteps = 8;
// The code a writer logs for a write that raised an exception, and for a look-up that found
// another record than the one asked for.
constexpr std::int32_t kRaised = -2;
constexpr std::int32_t kOtherRecord = -1;

using TLoadClock = std::chrono::steady_clock;

TLoadClock::time_point DeadlineAfter(long long ms) { return TLoadClock::now() + std::chrono::milliseconds(ms); }

// A name as index '2' orders it: padded with blanks to the field's width.
std::string NameKey(const std::string& name)
{
    std::string key = name.substr(0, kProbeNameWidth);
    key.resize(kProbeNameWidth, ' ');
    return key;
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The writer's log: one line per event, on the disk's way before the caller goes on.
class TWriteLog {
public:
    explicit TWriteLog(const std::string& path) : file_(std::fopen(path.c_str(), "w"))
    {
        if (!file_) throw std::runtime_error("cannot create " + path);
    }
    void Line(const std::string& text)
    {
        std::fputs((text + '\n').c_str(), file_.get());
        std::fflush(file_.get());
    }

private:
    std::unique_ptr<std::FILE, TFileCloser> file_;
};

class TLoadWriter {
public:
    TLoadWriter(std::int32_t first, std::int32_t ids, const std::string& log, unsigned seed)
        : first_(first), ids_(ids), log_(log), random_(seed)
    {
    }

    // Half of the writes delete one of the writer's records, so that nodes that have just been
    // split lose entries again and are merged or borrow from their neighbours.
    void Step()
    {
        std::int32_t id = first_ + static_cast<std::int32_t>(random_() % static_cast<unsigned>(ids_));
        if (!present_.empty() && random_() % 2 == 0) {
            auto it = present_.begin();
            std::advance(it, random_() % present_.size());
            id = *it;
        }
        try {
            if (present_.count(id))
                Delete(id);
            else
                Insert(id);
        } catch (const std::exception&) {
            Failed(kRaised);
        }
    }

    std::string Reply() const
    {
        return "ok " + std::to_string(inserts_) + " " + std::to_string(deletes_) + " " + std::to_string(failures_);
    }

private:
    void Insert(std::int32_t id)
    {
        const std::int32_t grp = static_cast<std::int32_t>(random_() % kLoadGroups);
        const std::int32_t payload = static_cast<std::int32_t>(random_() & 0x7fffffff);
        const std::string what = "i " + std::to_string(id) + " " + std::to_string(grp) + " " + std::to_string(payload);
        log_.Line("? " + what);
        TTbProbe& probe = SessionProbe();
        probe.SetFields(id, grp, LoadName(id), payload);
        if (!Succeeded(SessionDb().InsertRec(&probe))) return;
        Acknowledge(what);
        present_.insert(id);
        ++inserts_;
    }

    void Delete(std::int32_t id)
    {
        const std::string what = "d " + std::to_string(id);
        log_.Line("? " + what);
        kw::TStdDb& db = SessionDb();
        TTbProbe& probe = SessionProbe();
        probe.SetFilterIndex('1');
        probe.SetFields(id, 0, "", 0);
        if (!Succeeded(db.GetFirstRec(&probe))) return;
        if (probe.Id() != id) {
            Failed(kOtherRecord);
            return;
        }
        if (!Succeeded(db.DeleteRec(&probe))) return;
        Acknowledge(what);
        present_.erase(id);
        ++deletes_;
    }

    bool Succeeded(bool ok)
    {
        if (!ok) Failed(SessionDb().GetError());
        return ok;
    }

    void Failed(std::int32_t code)
    {
        log_.Line("x " + std::to_string(code));
        ++failures_;
    }

    void Acknowledge(const std::string& what)
    {
        kw::TestPoint("ReadWriteLoad.Written");
        log_.Line(what);
        kw::TestPoint("ReadWriteLoad.Logged");
    }

    std::int32_t first_, ids_;
    TWriteLog log_;
    std::mt19937 random_;
    std::set<std::int32_t> present_;
    long long inserts_ = 0, deletes_ = 0, failures_ = 0;
};

// Checks what the session's database answers for the stored records.
class TLoadReader {
public:
    TLoadReader(std::int32_t first, std::int32_t ids) : first_(first), ids_(ids), groups_(kLoadGroups)
    {
        for (std::int32_t id = first; id < first + ids; ++id) groups_[std::size_t(StoredGrp(id))].push_back(id);
        for (std::vector<std::int32_t>& g : groups_) {
            std::sort(g.begin(), g.end(), [](std::int32_t a, std::int32_t b) {
                return NameKey(LoadName(a)) < NameKey(LoadName(b));
            });
            for (std::size_t i = 0; i < g.size(); ++i) placeInGroup_[g[i]] = i;
        }
    }

    std::int32_t Ids() const { return ids_; }
    std::int32_t First() const { return first_; }

    void LookUpById(std::int32_t id)
    {
        TTbProbe& probe = SessionProbe();
        probe.SetFilterIndex('1');
        probe.SetFields(id, 0, "", 0);
        if (!Read(Timed([&] { return SessionDb().GetFirstRec(&probe); }), "look-up by '1' of " + std::to_string(id)))
            return;
        ExpectStored(id, "look-up by '1'");
    }

    // Looks the record up by its group and name; with steps >= 0 walks on from it as far as that
    // many steps (0: to the group's end).
    void LookUpByName(std::int32_t id, int steps = -1)
    {
        TTbProbe& probe = SessionProbe();
        probe.SetFilterIndex('2');
        const std::int32_t grp = StoredGrp(id);
        SetWalkRange(grp);
        probe.SetFields(0, grp, LoadName(id), 0);
        if (!Read(Timed([&] { return SessionDb().GetFirstRec(&probe); }), "look-up by '2' of " + std::to_string(id)))
            return;
        if (!ExpectStored(id, "look-up by '2'") || steps < 0) return;
        WalkOn(grp, placeInGroup_[id] + 1, NameKey(LoadName(id)), steps);
    }

    // Walks the group from its first key to its end.
    void WalkGroup(std::int32_t grp)
    {
        TTbProbe& probe = SessionProbe();
        probe.SetFilterIndex('2');
        SetWalkRange(grp);
        const bool found = Timed([&] { return SessionDb().GetFirstRec(&probe); });
        ++reads_;
        if (!found) CountRefused();
        if (!found) {
            WalkEnded(grp, 0, "first key of group " + std::to_string(grp));
            return;
        }
        std::size_t next = 0;
        std::string last;
        if (!Walked(grp, next, last)) return;
        WalkOn(grp, next, last, 0);
    }

    // One random look-up or walk.
    void RandomRead(std::mt19937& random)
    {
        const std::int32_t id = first_ + static_cast<std::int32_t>(random() % static_cast<unsigned>(ids_));
        switch (random() % 4) {
        case 0: LookUpById(id); break;
        case 1: LookUpByName(id); break;
        case 2: LookUpByName(id, kWalkSteps); break;
        default: WalkGroup(StoredGrp(id)); break;
        }
    }

    // A fault the engine raised instead of answering.
    void Raised(const std::string& text) { Miss("raised: " + text); }

    std::string Reply() const
    {
        std::string reply = "ok " + std::to_string(reads_) + " " + std::to_string(misses_) + " " +
                            std::to_string(wrong_) + " " + std::to_string(refused_) + " " + std::to_string(longestMs_);
        if (!firstFailure_.empty()) reply += " " + firstFailure_;
        return reply;
    }

private:
    bool IsStored(std::int32_t id) const { return id >= first_ && id < first_ + ids_; }

    // The walk's range: the group, whatever the name.
    void SetWalkRange(std::int32_t grp)
    {
        TTbProbe& probe = SessionProbe();
        probe.SetFields(kw::DK_L_NULL, grp, "", 0);
        std::memcpy(probe.DbLastRecordBuffer(), probe.GetDbRecord(), sizeof(TProbeRecord));
    }

    // One call of the engine, its time kept when it is the longest yet.
    template <class TCall>
    bool Timed(TCall&& call)
    {
        const TLoadClock::time_point start = TLoadClock::now();
        const bool found = call();
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(TLoadClock::now() - start).count();
        longestMs_ = std::max(longestMs_, ms);
        return found;
    }

    void CountRefused()
    {
        if (SessionDb().GetError() == kw::DKE_SharingConflict) ++refused_;
    }

    bool Read(bool found, const std::string& what)
    {
        ++reads_;
        if (!found) CountRefused();
        if (!found && !LockedOut(SessionDb().GetError()))
            Miss(what + ": code " + std::to_string(SessionDb().GetError()));
        return found;
    }

public:
    void SetLockCodesAnswer(bool on) { lockCodesAnswer_ = on; }

private:
    bool LockedOut(std::int32_t code) const { return lockCodesAnswer_ && code == kw::DKE_SharingConflict; }

    bool ExpectStored(std::int32_t id, const std::string& what)
    {
        TTbProbe& probe = SessionProbe();
        if (ProbeFields(probe) == StoredFields(id)) return true;
        Wrong(what + " of " + std::to_string(id) + " gave id " + std::to_string(probe.Id()) + " grp " +
              std::to_string(probe.Grp()) + " name " + probe.Name() + " payload " + std::to_string(probe.Payload()));
        return false;
    }

    // Steps on through the group from the key last; next: the place of the stored record due next.
    void WalkOn(std::int32_t grp, std::size_t next, std::string last, int steps)
    {
        for (int step = 0; steps == 0 || step < steps; ++step) {
            const bool found = Timed([&] { return SessionDb().GetNextRec(&SessionProbe()); });
            ++reads_;
            if (!found) CountRefused();
            if (!found) {
                WalkEnded(grp, next, "step after " + last);
                return;
            }
            if (!Walked(grp, next, last)) return;
        }
    }

    // Checks the record a walk step gave: its group, its key after the last one, a stored record
    // the one due next with its bytes. False when the walk cannot go on sensibly.
    bool Walked(std::int32_t grp, std::size_t& next, std::string& last)
    {
        TTbProbe& probe = SessionProbe();
        const std::int32_t id = probe.Id();
        const std::string key = NameKey(probe.Name());
        if (probe.Grp() != grp) {
            Wrong("walk of group " + std::to_string(grp) + " gave id " + std::to_string(id) + " of group " +
                  std::to_string(probe.Grp()));
            return false;
        }
        if (!last.empty() && !(last < key)) {
            Miss("walk of group " + std::to_string(grp) + " out of order: " + probe.Name() + " after " + last);
            return false;
        }
        last = key;
        if (!IsStored(id)) return true;
        if (!ExpectStored(id, "walk")) return false;
        const std::size_t place = placeInGroup_[id];
        const std::vector<std::int32_t>& stored = groups_[std::size_t(grp)];
        if (place != next)
            Miss("walk of group " + std::to_string(grp) + " gave " + std::to_string(id) + " where " +
                 std::to_string(next < stored.size() ? stored[next] : -1) + " was due");
        next = place + 1;
        return true;
    }

    void WalkEnded(std::int32_t grp, std::size_t next, const std::string& where)
    {
        const std::int32_t code = SessionDb().GetError();
        const std::vector<std::int32_t>& stored = groups_[std::size_t(grp)];
        if (LockedOut(code)) return;
        if (code != kw::DKE_NoRecordFound)
            Miss("walk of group " + std::to_string(grp) + " " + where + ": code " + std::to_string(code));
        else if (next < stored.size())
            Miss("walk of group " + std::to_string(grp) + " ended " + where + " before " + std::to_string(stored[next]));
    }

    void Miss(const std::string& text)
    {
        ++misses_;
        Note(text);
    }
    void Wrong(const std::string& text)
    {
        ++wrong_;
        Note(text);
    }
    void Note(const std::string& text)
    {
        if (firstFailure_.empty()) firstFailure_ = text;
    }

    std::int32_t first_, ids_;
    std::vector<std::vector<std::int32_t>> groups_;   // stored ids per group in key order
    std::map<std::int32_t, std::size_t> placeInGroup_;
    long long reads_ = 0, misses_ = 0, wrong_ = 0, refused_ = 0, longestMs_ = 0;
    std::string firstFailure_;
    bool lockCodesAnswer_ = false;
};

// Runs one read of the reader, a fault the engine raises counted as a miss.
template <class TRead>
void Guarded(TLoadReader& reader, TRead&& read)
{
    try {
        read();
    } catch (const std::exception& e) {
        reader.Raised(e.what());
    }
}

}  // namespace

void AddReadWriteLoadCommands()
{
    RegisterWorkerCommand("rwkeycache", [](const std::vector<std::string>& a) {
        kw::TDKKernelSettings settings = kw::DK_GetKernelSettings();
        settings.KeyCacheSize = WorkerArg<std::int32_t>(a, 0);
        kw::DK_SetKernelSettings(settings);
        return std::string("ok");
    });
    RegisterWorkerCommand("rwwrite", [](const std::vector<std::string>& a) {
        TLoadWriter writer(WorkerArg<std::int32_t>(a, 0), WorkerArg<std::int32_t>(a, 1), a.at(3),
                           WorkerArg<unsigned>(a, 4));
        const TLoadClock::time_point end = DeadlineAfter(WorkerArg<long long>(a, 2));
        while (TLoadClock::now() < end) writer.Step();
        return writer.Reply();
    });
    RegisterWorkerCommand("rwread", [](const std::vector<std::string>& a) {
        TLoadReader reader(WorkerArg<std::int32_t>(a, 0), WorkerArg<std::int32_t>(a, 1));
        std::mt19937 random(WorkerArg<unsigned>(a, 3));
        reader.SetLockCodesAnswer(a.size() > 4 && a[4] == "locks");
        const TLoadClock::time_point end = DeadlineAfter(WorkerArg<long long>(a, 2));
        while (TLoadClock::now() < end) Guarded(reader, [&] { reader.RandomRead(random); });
        return reader.Reply();
    });
    RegisterWorkerCommand("rwcheck", [](const std::vector<std::string>& a) {
        TLoadReader reader(WorkerArg<std::int32_t>(a, 0), WorkerArg<std::int32_t>(a, 1));
        for (std::int32_t id = reader.First(); id < reader.First() + reader.Ids(); ++id) {
            Guarded(reader, [&] { reader.LookUpById(id); });
            Guarded(reader, [&] { reader.LookUpByName(id); });
        }
        for (std::int32_t grp = 0; grp < kLoadGroups; ++grp) Guarded(reader, [&] { reader.WalkGroup(grp); });
        return reader.Reply();
    });
}

}  // namespace kwtest
