// Worker commands of the kill storm: a project's bill databases (bills, structure entries, text
// and documents in LV, measurement sheets, measurements and contracts in LVEX, text headers and
// lines in TEXTE) in a
// folder several workers share, each worker in an installation of its own (real clock). A worker
// changes only what it wrote itself, so the order of its acknowledgements is the order of its
// changes.
//   stormopen <folder> <user id> [reverse]  -> ok | err <code> (reverse: opened LV last)
//   storm <seed> <operations>      -> one line per operation, written before the next begins:
//        do <op> <db> <letter> <key>           before a change of an existing record
//        do new <db> <letter> <bill>           before a new record (its key comes with the write;
//                                              a bill's own Id, its bill, too)
//        ack put <db> <letter> <key> <digest> <bill>   a record written (read back)
//        ack del <db> <letter> <key>           a record deleted
//        ack cascade <db> <letter> <key>       a bill deleted with what belongs to it
//        fail <op> <code>                      an operation refused
//      then ok <operations>
//   stormclock manual|system       -> ok: the installation's manual clock (it stands still) or the system's
//   stormclock stepping <ms>       -> ok: a clock that moves <ms> at every reading of its tick count
//        or its high-resolution counter, so that a unit of work publishes at the same records
//        in every run
//   stormbill <seed> <children>    -> the acks of a bill's records, then ok <key> <Id>: a bill
//        with <children> structure entries, text lines and sheets each, and a text header
//   stormowned <seed> <key> <contracts> <documents>  -> acks and owner lines, then ok: the bill
//        <key> of this worker gets <contracts> contracts, and each contract and each of the
//        bill's sheets <documents> documents; after the ack of each contract and document:
//        owner <db> <letter> <key> <owner db> <owner letter> <owner key>
//   stormcascade <seed> <key>      -> do cascade, ack cascade or fail ..., then ok
//   stormread <ms> <Id>            -> ready <records>, then ok <look-ups> <walks> <missed> <wrong>
//        <refused>: the bill's records looked up by index '1' and walked for <ms>, each against
//        what the first walk saw (refused: answered 4319)
//   stormclose                     -> ok   (every database closed as a user leaves)
//   stormcheck <folder> <user id>  -> a fresh opener's view, then ok:
//        check <db> <code> <summary>           the structural check of each database
//        finding <db> <text>                   its findings (the first few)
//        rec <db> <letter> <key> <digest> <bill>   every record of the storm's tables, by the
//                                              data file's scan
// Keys are written in hex (they hold fill bytes); <bill> is the owning bill's Id, 0 for none (for
// a document: the Id of its owner, a contract or a sheet).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Clock.h"
#include "Exception.h"
#include "QUtils.h"
#include "QVars.h"
#include "accounting/Tb_Vertrag.h"
#include "SteppingClock.h"
#include "BillDbTables.h"
#include "TempInstallation.h"
#include "WorkerCommands.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Lv.h"
#include "bill/tb_Struktur.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "std_db.h"
#include "texts/tb_Dokument.h"
#include "texts/tb_Texte.h"

namespace kwtest {

namespace {

struct TStormSession {
    std::unique_ptr<TempInstallation> installation;
    kw::TStdDb* dbs[kBillDbCount] = {};
    std::int32_t user = 0;
};

TStormSession& Session()
{
    // Never destroyed: the worker ends without tearing the engine down.
    static TStormSession* session = new TStormSession();
    return *session;
}

std::string OpenStormDbs(const std::vector<std::string>& a)
{
    TStormSession& s = Session();
    if (!s.installation) {
        s.installation = std::make_unique<TempInstallation>();
        kw::SetClock(nullptr);
        kw::StdDBProviderInitialization();
        s.user = WorkerArg<std::int32_t>(a, 1);
        kw::SystemInfo()->SetIdTivonCurrentUser(s.user);
    }
    // "reverse": the databases opened the other way round (the process then lists them so).
    const bool reverse = a.size() > 2 && a[2] == "reverse";
    for (int i = 0; i < kBillDbCount; ++i) {
        const int d = reverse ? kBillDbCount - 1 - i : i;
        s.dbs[d] = s.installation->Embedding().OpenGlobalDb(kBillSlots[d], a.at(0), kBillDbNames[d]);
        if (!s.dbs[d]) return WorkerCodeReply(-1);
    }
    return "ok";
}

kw::TOwnedTable Open(const TBillTable& aTable)
{
    kw::TStdDb* db = Session().dbs[aTable.Db];
    if (!db) throw std::runtime_error("no database open");
    return kw::TOwnedTable(aTable.Class->Create(db, aTable.Letter, aTable.DbRecLen, aTable.TbRecLen));
}

using kwtest::Hex;
using kwtest::Unhex;

void Line(const std::string& aText)
{
    std::cout << aText << '\n' << std::flush;
}

// What one worker wrote and may change: its bills with their children, its measurements.
struct TOwnBill {
    std::string Key;
    std::int32_t Id = 0;
    bool HasTextHeader = false;
    std::int32_t Texts = 0;
    std::int32_t Sheets = 0;
    std::vector<std::string> SheetKeys;
};

class TStorm {
public:
    explicit TStorm(std::uint32_t aSeed) : random_(aSeed) {}

    // A bill with aChildren structure entries, text lines and measurement sheets each, and a text
    // header, every record acknowledged; the bill's key, "" when its write was refused.
    std::string FillBill(std::int32_t aChildren)
    {
        const std::size_t before = bills_.size();
        NewBill();
        if (bills_.size() == before) return {};
        const std::size_t at = bills_.size() - 1;
        for (std::int32_t i = 0; i < aChildren; ++i) {
            NewStructureEntry(bills_[at], i);
            NewTextLine(bills_[at]);
            NewSheet(bills_[at]);
        }
        NewTextHeader(bills_[at]);
        return bills_[at].Key;
    }

    // Contracts of a bill this worker made, and documents of each contract and of each of the
    // bill's sheets (see stormowned).
    void FillOwned(const std::string& aKey, std::int32_t aContracts, std::int32_t aDocuments)
    {
        const auto bill = std::find_if(bills_.begin(), bills_.end(), [&](const TOwnBill& b) { return b.Key == aKey; });
        if (bill == bills_.end()) return Line("fail owned unknown");
        for (const std::string& sheet : bill->SheetKeys) NewDocuments(BillTable(kLvEx, kw::kTbAufmassHeaderLetter), sheet, 'R', aDocuments);
        const TBillTable& table = BillTable(kLvEx, kw::kTbVertragLetter);
        for (std::int32_t i = 0; i < aContracts; ++i) {
            std::vector<std::uint8_t> r = Initial(table);
            Edit<kw::TVertragRecord>(r, [&](kw::TVertragRecord& c) {
                c.IdLv = bill->Id;
                c.SzLv = static_cast<std::uint16_t>(i + 1);
            });
            const std::string key = Put("contract", table, r, {}, '1');
            if (key.empty()) continue;
            OwnerLine(table, key, BillTable(kLv, 'A'), bill->Key);
            NewDocuments(table, key, 'N', aDocuments);
        }
    }

    // The cascade of a bill this worker made.
    void DeleteBillOf(const std::string& aKey)
    {
        for (const TOwnBill& bill : bills_)
            if (bill.Key == aKey) return DeleteBill(TOwnBill(bill));
        Line("fail cascade unknown");
    }

    void Step(std::int32_t aNumber)
    {
        const int roll = static_cast<int>(random_() % 100);
        if (bills_.empty() || roll < 12) return NewBill();
        TOwnBill& bill = bills_[random_() % bills_.size()];
        if (roll < 27) return NewStructureEntry(bill, aNumber);
        if (roll < 39) return NewSheet(bill);
        if (roll < 57) return NewMeasurement();
        if (roll < 62) return NewTextHeader(bill);
        if (roll < 77) return NewTextLine(bill);
        if (roll < 87) return MoveBill(bill);
        if (roll < 95) return DeleteMeasurement();
        return DeleteBill(bill);
    }

private:
    // Writes the record under aKey (empty: numbered or from the record), reads it back and
    // acknowledges it; the key, "" after a refusal.
    std::string Put(const char* aOp, const TBillTable& aTable, std::vector<std::uint8_t>& aRecord,
                    const std::string& aKey, char aIndex)
    {
        kw::TOwnedTable t = Open(aTable);
        kw::TStdTbCore* core = kw::StdTbCoreOf(t.get());
        if (aKey.empty())
            Line("do new " + std::string(kBillDbNames[aTable.Db]) + " " + aTable.Letter + " " +
                 std::to_string(aTable.Bill(aRecord.data())));
        kw::string255 key;
        try {
            key = core->UpDateRec(aRecord.data(), aIndex, kw::string255::FromBytes(aKey));
        } catch (const std::exception& e) {
            Line(std::string("fail ") + aOp + " exception " + Squeeze(e.what()));
            return {};
        }
        if (core->LastError() != 0 || key.empty()) {
            Line(std::string("fail ") + aOp + " " + std::to_string(core->LastError()));
            return {};
        }
        std::vector<std::uint8_t> stored(aRecord.size(), 0);
        const std::int32_t rc = core->GetRec(stored.data(), '1', key);
        if (rc != 0) {
            Line(std::string("fail ") + aOp + " reread " + std::to_string(rc));
            return {};
        }
        const std::string keyBytes(key.bytes());
        Line("ack put " + std::string(kBillDbNames[aTable.Db]) + " " + aTable.Letter + " " + Hex(keyBytes) + " " +
             std::to_string(BillRecordDigest(stored.data(), stored.size())) + " " +
             std::to_string(aTable.Bill(stored.data())));
        return keyBytes;
    }

    static std::string Squeeze(std::string aText)
    {
        std::replace(aText.begin(), aText.end(), ' ', '_');
        return aText;
    }

    std::vector<std::uint8_t> Initial(const TBillTable& aTable)
    {
        kw::TOwnedTable t = Open(aTable);
        std::vector<std::uint8_t> r(static_cast<std::size_t>(std::max(kw::StdTbCoreOf(t.get())->TbRecLen(), aTable.TbRecLen)), 0);
        kw::StdTbCoreOf(t.get())->InitRec(r.data());
        return r;
    }

    template <class R, class F>
    static void Edit(std::vector<std::uint8_t>& aRecord, F aEdit)
    {
        R r{};
        std::memcpy(&r, aRecord.data(), sizeof r);
        aEdit(r);
        std::memcpy(aRecord.data(), &r, sizeof r);
    }

    std::int32_t Unique() { return Session().user * 1000000 + ++counter_; }

    void NewBill()
    {
        const TBillTable& table = BillTable(kLv, 'A');
        std::vector<std::uint8_t> r = Initial(table);
        const std::int32_t project = static_cast<std::int32_t>(random_() % 50) + 1;
        Edit<kw::t_Lv_DB_VERSION_201601>(r, [&](auto& lv) { lv.SzPrj = project; });
        const std::string key = Put("bill", table, r, {}, '1');
        if (key.empty()) return;
        TOwnBill bill;
        bill.Key = key;
        bill.Id = FieldOf<kw::t_Lv_DB_VERSION_201601>(r.data(), [](const auto& lv) { return lv.FId.get(); });
        if (bill.Id <= 0) bill.Id = kw::KeyToInt(kw::string255::FromBytes(key), 11, 1);
        bills_.push_back(bill);
    }

    void NewStructureEntry(const TOwnBill& aBill, std::int32_t aNumber)
    {
        const TBillTable& table = BillTable(kLv, kw::kTbStrukturLetter);
        std::vector<std::uint8_t> r = Initial(table);
        const std::int32_t id = Unique();
        Edit<kw::TStrukturRecord>(r, [&](kw::TStrukturRecord& s) {
            s.IdLv = aBill.Id;
            s.LfdNr = aNumber + 1;
            s.ZuBg = kw::kStrukturRoot;
            s.IdBgBeschr = id;
            s.KzBgBeschr = kw::kStrukturSection;
        });
        Put("structure", table, r, {}, static_cast<char>('1' | kw::kStdTbFromRecord));
    }

    void NewSheet(TOwnBill& aBill)
    {
        const TBillTable& table = BillTable(kLvEx, kw::kTbAufmassHeaderLetter);
        std::vector<std::uint8_t> r = Initial(table);
        const std::int32_t sheet = ++aBill.Sheets;
        Edit<kw::TAufmassHeaderRecord>(r, [&](kw::TAufmassHeaderRecord& h) {
            h.IdLv = aBill.Id;
            h.BlattNr = sheet;
        });
        const std::string key = Put("sheet", table, r, {}, '1');
        if (!key.empty()) aBill.SheetKeys.push_back(key);
    }

    // aDocuments documents of kind aKind of the record aOwnerKey (an index-'1' key, the Id) of aOwner.
    void NewDocuments(const TBillTable& aOwner, const std::string& aOwnerKey, char aKind, std::int32_t aDocuments)
    {
        const TBillTable& table = BillTable(kLv, kw::kTbDokumentLetter);
        for (std::int32_t i = 0; i < aDocuments; ++i) {
            std::vector<std::uint8_t> r = Initial(table);
            Edit<kw::TDokumentRecord>(r, [&](kw::TDokumentRecord& d) {
                d.IdBezug = kw::KeyToInt(kw::string255::FromBytes(aOwnerKey), 11, 1);
                d.KzBezug = aKind;
                d.SzBezug = static_cast<std::int16_t>(i + 1);
            });
            const std::string key = Put("document", table, r, {}, '1');
            if (!key.empty()) OwnerLine(table, key, aOwner, aOwnerKey);
        }
    }

    static void OwnerLine(const TBillTable& aTable, const std::string& aKey, const TBillTable& aOwner,
                          const std::string& aOwnerKey)
    {
        Line(std::string("owner ") + kBillDbNames[aTable.Db] + " " + aTable.Letter + " " + Hex(aKey) + " " +
             kBillDbNames[aOwner.Db] + " " + aOwner.Letter + " " + Hex(aOwnerKey));
    }

    // A measurement of a position of the worker's own, on no sheet: no other worker's delete
    // reaches it.
    void NewMeasurement()
    {
        const TBillTable& table = BillTable(kLvEx, kw::kTbAufmassLetter);
        std::vector<std::uint8_t> r = Initial(table);
        const std::int32_t position = Unique();
        Edit<kw::TAufmassRecord>(r, [&](kw::TAufmassRecord& m) { m.IDLvBeschr = position; });
        const std::string key = Put("measurement", table, r, {}, '1');
        if (!key.empty()) measurements_.push_back(key);
    }

    void NewTextHeader(TOwnBill& aBill)
    {
        if (aBill.HasTextHeader) return NewTextLine(aBill);
        const TBillTable& table = BillTable(kTexte, kw::kTbTextHeaderLetter);
        std::vector<std::uint8_t> r = Initial(table);
        Edit<kw::TTextHeaderRecord>(r, [&](kw::TTextHeaderRecord& h) {
            h.IdBezug = aBill.Id;
            h.KzBezug = kw::kLvTextHeaderKind;
            h.Sprache = 1;
        });
        aBill.HasTextHeader = !Put("textheader", table, r, {}, '1').empty();
    }

    void NewTextLine(TOwnBill& aBill)
    {
        const TBillTable& table = BillTable(kTexte, kw::kTbTexteLetter);
        std::vector<std::uint8_t> r = Initial(table);
        const std::int32_t line = ++aBill.Texts;
        const std::string text = "line " + std::to_string(line) + " of " + std::to_string(random_() % 100000);
        Edit<kw::TTexteRecord>(r, [&](kw::TTexteRecord& t) {
            t.IdBezug = aBill.Id;
            t.KzBezug = kTextKind;
            t.Sprache = 1;
            t.LfdNr = line;
            t.Text.AssignBytes(text);
        });
        Put("text", table, r, {}, static_cast<char>('1' | kw::kStdTbFromRecord));
    }

    // A bill to another project: its keys '2' and '3' move.
    void MoveBill(const TOwnBill& aBill)
    {
        const TBillTable& table = BillTable(kLv, 'A');
        kw::TOwnedTable t = Open(table);
        std::vector<std::uint8_t> r(static_cast<std::size_t>(std::max(kw::StdTbCoreOf(t.get())->TbRecLen(), table.TbRecLen)), 0);
        const std::int32_t rc = kw::StdTbCoreOf(t.get())->GetRec(r.data(), '1', kw::string255::FromBytes(aBill.Key));
        if (rc != 0) {
            Line("fail move read " + std::to_string(rc));
            return;
        }
        const std::int32_t project = static_cast<std::int32_t>(random_() % 50) + 1;
        Edit<kw::t_Lv_DB_VERSION_201601>(r, [&](auto& lv) { lv.SzPrj = project; });
        Line("do move LV A " + Hex(aBill.Key));
        Put("move", table, r, aBill.Key, '1');
    }

    void DeleteMeasurement()
    {
        if (measurements_.empty()) return;
        const std::size_t at = random_() % measurements_.size();
        const std::string key = measurements_[at];
        const TBillTable& table = BillTable(kLvEx, kw::kTbAufmassLetter);
        Line("do del LVEX A " + Hex(key));
        if (!Delete("del", table, key)) return;
        measurements_.erase(measurements_.begin() + static_cast<std::ptrdiff_t>(at));
        Line("ack del LVEX A " + Hex(key));
    }

    void DeleteBill(const TOwnBill& aBill)
    {
        const std::string key = aBill.Key;
        Line("do cascade LV A " + Hex(key));
        if (!Delete("cascade", BillTable(kLv, 'A'), key)) return;
        bills_.erase(std::remove_if(bills_.begin(), bills_.end(), [&](const TOwnBill& b) { return b.Key == key; }),
                     bills_.end());
        Line("ack cascade LV A " + Hex(key));
    }

    bool Delete(const char* aOp, const TBillTable& aTable, const std::string& aKey)
    {
        kw::TOwnedTable t = Open(aTable);
        kw::TStdTbCore* core = kw::StdTbCoreOf(t.get());
        try {
            if (core->DeleteRec('1', kw::string255::FromBytes(aKey)) && core->LastError() == 0) return true;
        } catch (const std::exception& e) {
            Line(std::string("fail ") + aOp + " exception " + Squeeze(e.what()));
            return false;
        }
        Line(std::string("fail ") + aOp + " " + std::to_string(core->LastError()));
        return false;
    }

    std::mt19937 random_;
    std::int32_t counter_ = 0;
    std::vector<TOwnBill> bills_;
    std::vector<std::string> measurements_;
};

// Every record of the storm's tables in one database, by the data file's scan under the
// database's write lock.
void DumpRecords(TBillDb aDb)
{
    kw::TStdDb* db = Session().dbs[aDb];
    if (db->LockDb(false) != 0) {
        Line(std::string("finding ") + kBillDbNames[aDb] + " the write lock cannot be taken");
        return;
    }
    std::vector<std::pair<const TBillTable*, kw::TOwnedTable>> tables;
    for (const TBillTable& t : BillTables())
        if (t.Db == aDb) tables.emplace_back(&t, Open(t));
    std::uint8_t* raw = nullptr;
    std::int32_t size = 0;
    const std::int32_t handle = db->GetDbHandle();
    for (std::int32_t rc = db->GetFirstRecord(handle, raw, size); rc == 0; rc = db->GetNextRecord(handle, raw, size)) {
        const char letter = static_cast<char>(raw[4]);
        for (auto& [table, object] : tables) {
            if (table->Letter != letter) continue;
            kw::TStdTbCore* core = kw::StdTbCoreOf(object.get());
            std::vector<std::uint8_t> record(static_cast<std::size_t>(std::max(core->TbRecLen(), table->TbRecLen)), 0);
            std::memcpy(record.data(), raw, std::min(record.size(), static_cast<std::size_t>(size)));
            core->SetTbRecord(record.data());
            kw::string255 key;
            core->GetKeyString('1', key);
            Line(std::string("rec ") + kBillDbNames[aDb] + " " + letter + " " + Hex(std::string(key.bytes())) + " " +
                 std::to_string(BillRecordDigest(record.data(), record.size())) + " " +
                 std::to_string(table->Bill(record.data())));
        }
    }
    kw::FreeRecordBuffer(raw);
    db->UnLockDb();
}

// A record of the storm as a reader sees it.
struct TSeen {
    const TBillTable* Table;
    std::string Key;
    std::uint64_t Digest;
};

// Every record of aBill in the storm's tables, by a walk of index '1' of each.
std::vector<TSeen> WalkBill(std::int32_t aBill, std::int32_t& aRefused)
{
    std::vector<TSeen> seen;
    for (const TBillTable& t : BillTables()) {
        kw::TOwnedTable object = Open(t);
        kw::TStdTbCore* core = kw::StdTbCoreOf(object.get());
        std::vector<std::uint8_t> r(static_cast<std::size_t>(std::max(core->TbRecLen(), t.TbRecLen)), 0);
        for (kw::string255 key = core->GetFirstKey(r.data(), '1', '1', {}, true); !key.empty();
             key = core->GetNextKey(r.data(), '1', '1', {}, true))
            if (t.Bill(r.data()) == aBill) seen.push_back({&t, std::string(key.bytes()), BillRecordDigest(r.data(), r.size())});
        if (core->LastError() == 4319) ++aRefused;
    }
    return seen;
}

// Looks every record of a bill up by index '1' and walks the tables for it, again and again for
// aMs: first the bill as it stands ("ready" once known), then each look-up must find the record
// with its bytes, each walk the same records.
std::string ReadBill(std::int32_t aMs, std::int32_t aBill)
{
    std::int32_t refused = 0;
    const std::vector<TSeen> expected = WalkBill(aBill, refused);
    Line("ready " + std::to_string(expected.size()));
    std::int64_t lookUps = 0, walks = 0, missed = 0, wrong = 0;
    const std::uint32_t start = kw::GetTickCount();
    while (kw::GetTickCount() - start < static_cast<std::uint32_t>(aMs)) {
        for (const TSeen& e : expected) {
            kw::TOwnedTable object = Open(*e.Table);
            kw::TStdTbCore* core = kw::StdTbCoreOf(object.get());
            std::vector<std::uint8_t> r(static_cast<std::size_t>(std::max(core->TbRecLen(), e.Table->TbRecLen)), 0);
            const std::int32_t rc = core->GetRec(r.data(), '1', kw::string255::FromBytes(e.Key));
            ++lookUps;
            if (rc == 4319)
                ++refused;
            else if (rc != 0)
                ++missed;
            else if (BillRecordDigest(r.data(), r.size()) != e.Digest)
                ++wrong;
        }
        const std::vector<TSeen> walked = WalkBill(aBill, refused);
        ++walks;
        if (walked.size() != expected.size()) ++missed;
        for (std::size_t i = 0; i < std::min(walked.size(), expected.size()); ++i)
            if (walked[i].Key != expected[i].Key || walked[i].Digest != expected[i].Digest) ++wrong;
    }
    return "ok " + std::to_string(lookUps) + " " + std::to_string(walks) + " " + std::to_string(missed) + " " +
           std::to_string(wrong) + " " + std::to_string(refused);
}


TStorm& Storm(std::uint32_t aSeed)
{
    // One storm per worker: what it wrote stays its own from batch to batch.
    static TStorm* storm = new TStorm(aSeed);
    return *storm;
}

}  // namespace

void AddStormCommands()
{
    RegisterWorkerCommand("stormopen", OpenStormDbs);
    // stormclock manual|system|stepping <ms>  -> ok: the installation's manual clock (time stands
    // still), the system's, or one that moves at every reading
    RegisterWorkerCommand("stormclock", [](const std::vector<std::string>& a) {
        TStormSession& s = Session();
        if (!s.installation) return std::string("err no installation");
        if (a.at(0) == "stepping") {
            // Never destroyed: the engine may read the clock until the worker ends.
            static SteppingClock* stepping = new SteppingClock(WorkerArg<std::uint32_t>(a, 1), true);
            kw::SetClock(stepping);
        } else {
            kw::SetClock(a.at(0) == "manual" ? &s.installation->Clock() : nullptr);
        }
        return std::string("ok");
    });
    // stormbill <seed> <children>  -> the acks of every record, then ok <bill key hex> <bill Id>
    RegisterWorkerCommand("stormbill", [](const std::vector<std::string>& a) {
        const std::string key = Storm(WorkerArg<std::uint32_t>(a, 0)).FillBill(WorkerArg<std::int32_t>(a, 1));
        if (key.empty()) return std::string("err bill");
        return "ok " + Hex(key) + " " + std::to_string(kw::KeyToInt(kw::string255::FromBytes(key), 11, 1));
    });
    // stormowned <seed> <bill key hex> <contracts> <documents>  -> acks and owner lines, then ok
    RegisterWorkerCommand("stormowned", [](const std::vector<std::string>& a) {
        Storm(WorkerArg<std::uint32_t>(a, 0)).FillOwned(Unhex(a.at(1)), WorkerArg<std::int32_t>(a, 2), WorkerArg<std::int32_t>(a, 3));
        return std::string("ok");
    });
    // stormcascade <seed> <bill key hex>  -> do/ack cascade (or fail), then ok
    RegisterWorkerCommand("stormcascade", [](const std::vector<std::string>& a) {
        Storm(WorkerArg<std::uint32_t>(a, 0)).DeleteBillOf(Unhex(a.at(1)));
        return std::string("ok");
    });
    // stormread <ms> <bill Id>  -> ready <records>, then ok <look-ups> <walks> <missed> <wrong> <refused>
    RegisterWorkerCommand("stormread", [](const std::vector<std::string>& a) {
        return ReadBill(WorkerArg<std::int32_t>(a, 0), WorkerArg<std::int32_t>(a, 1));
    });
    RegisterWorkerCommand("storm", [](const std::vector<std::string>& a) {
        TStorm* storm = &Storm(WorkerArg<std::uint32_t>(a, 0));
        static std::int32_t done = 0;
        const std::int32_t operations = WorkerArg<std::int32_t>(a, 1);
        for (std::int32_t i = 0; i < operations; ++i) storm->Step(done++);
        return "ok " + std::to_string(operations);
    });
    RegisterWorkerCommand("stormclose", [](const std::vector<std::string>&) {
        for (kw::TStdDb*& db : Session().dbs) {
            if (db) db->DbClose(true);
            db = nullptr;
        }
        return std::string("ok");
    });
    RegisterWorkerCommand("stormcheck", [](const std::vector<std::string>& a) {
        const std::string opened = OpenStormDbs(a);
        if (opened != "ok") return opened;
        for (int d = 0; d < kBillDbCount; ++d) {
            kw::TStdDbStructureReport report;
            const std::int32_t code = Session().dbs[d]->CheckStructure(report);
            Line(std::string("check ") + kBillDbNames[d] + " " + std::to_string(code) + " " + report.Summary());
            for (std::size_t i = 0; i < std::min<std::size_t>(report.Findings.size(), 10); ++i)
                Line(std::string("finding ") + kBillDbNames[d] + " " + report.Findings[i]);
            DumpRecords(static_cast<TBillDb>(d));
        }
        return std::string("ok");
    });
}

}  // namespace kwtest
