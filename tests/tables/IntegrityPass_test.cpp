// The integrity pass of the reference embedding over the table world: every table of a checked
// database is walked through its registry row's record class, one planted fault per table family
// is reported (and corrected where the table's rule corrects it), its healthy twin is not, and a
// table without rules of its own is listed as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DebugOutputRecorder.h"
#include "FailingReads.h"
#include "ReferenceAccountingTables.h"
#include "ReferenceIntegrityCheck.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "accounting/Tb_Rechnung.h"
#include "accounting/tb_Buchung.h"
#include "addresses/tb_QFirmaNB.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Struktur.h"
#include "c_StdTbCore.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Lkt.h"
#include "components/tb_Variable.h"
#include "std_db.h"
#include "texts/tb_Dokument.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using Slot = TGlobalDbSlot;

using kwtest::EditRecord;

// The owner every healthy twin (Id kOwner + 1) refers to; the planted fault of case n (Id
// 9000 + n) refers to 9100 + n, which no table holds.
constexpr std::int32_t kOwner = 50;

// One planted fault: a record of Class in the database of Slot (or the invoicing database) whose
// reference Field names an owner.
struct TFaultCase {
    const char* Name;
    Slot Db;
    bool Invoicing;  // in the invoicing database the world does not open itself
    const TStdTBClassInfo* Class;
    char Letter;
    std::int32_t RecLen;
    const char* Field;
    void (*Fill)(std::uint8_t* aRecord, std::int32_t aId, std::int32_t aOwner);
};

const TFaultCase kFaultCases[] = {
    {"orphan measurement", Slot::GlobalDbLvEx, false, &kTTbAufmassClass, kTbAufmassLetter, TTbAufmass::kRecLen,
     "IdAufmassHeader",
     [](std::uint8_t* r, std::int32_t id, std::int32_t owner) {
         EditRecord<TAufmassRecord>(r, [&](TAufmassRecord& m) {
             m.Id = id;
             m.IdAufmassHeader = owner;
         });
     }},
    {"orphan text line", Slot::GlobalDbTexte, false, &kTTbTextzeileClass, kTbTextzeileLetter, TTbTextzeile::kRecLen,
     "IdHeader",
     [](std::uint8_t* r, std::int32_t, std::int32_t owner) {
         EditRecord<TTextzeileRecord>(r, [&](TTextzeileRecord& l) {
             l.IdHeader = owner;
             l.KzHeader = 'T';
             l.KzTyp = 'T';
             l.ZeilenNr = 1;
         });
     }},
    {"structure entry of a missing bill", Slot::GlobalDbLV, false, &kTTbStrukturClass, kTbStrukturLetter,
     kTbStrukturRecLen, "IdLv",
     [](std::uint8_t* r, std::int32_t id, std::int32_t owner) {
         EditRecord<TStrukturRecord>(r, [&](TStrukturRecord& s) {
             s.IdBgBeschr = id;
             s.IdLv = owner;
             s.ZuBg = kStrukturRoot;
             s.KzBgBeschr = 'P';
         });
     }},
    {"component whose parent is gone", Slot::GlobalDbTovan, false, &kTTbBauteilClass, kTbBauteilLetter,
     TTbBauteil::kRecLen, "ZuBT",
     [](std::uint8_t* r, std::int32_t id, std::int32_t owner) {
         EditRecord<TBauteilRecord>(r, [&](TBauteilRecord& b) {
             b.Id = id;
             b.ZuBT = owner;
             b.KzListe = 'B';
         });
     }},
    {"booking of a missing invoice", Slot::GlobalDbLV, true, &kTTbBuchungClass, kRefBuchungLetter,
     TTbBuchung::kRecLen, "IdRechnung",
     [](std::uint8_t* r, std::int32_t id, std::int32_t owner) {
         EditRecord<TBuchungRecord>(r, [&](TBuchungRecord& b) {
             b.Id = id;
             b.IdRechnung = owner;
         });
     }},
    {"invoice of a missing contract", Slot::GlobalDbLvEx, false, &kTTbRechnungClass, kTbRechnungLetter,
     TTbRechnung::kRecLen, "IdVertrag",
     [](std::uint8_t* r, std::int32_t id, std::int32_t owner) {
         EditRecord<TRechnungRecord>(r, [&](TRechnungRecord& i) {
             i.Id = id;
             i.IdVertrag = owner;
         });
     }},
    {"'J' document whose measurement is gone", Slot::GlobalDbLV, false, &kTTbDokumentClass, kTbDokumentLetter,
     TTbDokument::kRecLen, "IdBezug",
     [](std::uint8_t* r, std::int32_t id, std::int32_t owner) {
         EditRecord<TDokumentRecord>(r, [&](TDokumentRecord& d) {
             d.Id = id;
             d.IdBezug = owner;
             d.KzBezug = 'J';
             d.SzBezug = 1;
         });
     }},
    {"'B' variable whose component is gone", Slot::GlobalDbTovan, false, &kTTbVariableClass, kTbVariableLetter,
     TTbVariable::kRecLen, "IdBezug",
     [](std::uint8_t* r, std::int32_t id, std::int32_t owner) {
         EditRecord<TVariableRecord>(r, [&](TVariableRecord& v) {
             v.Id = id;
             v.IdBezug = owner;
             v.KzBezug = 'B';
         });
     }},
    {"company data of a missing company", Slot::GlobalDbQOffice, false, &kTTbQFirmaNBClass, kTbQFirmaNBLetter,
     TTbQFirmaNB::kRecLen, "IdFirma",
     [](std::uint8_t* r, std::int32_t id, std::int32_t owner) {
         EditRecord<t_QFirmaNB>(r, [&](t_QFirmaNB& c) {
             c.Id = id;
             c.IdFirma = owner;
         });
     }},
};

class IntegrityPassTest : public ::testing::Test {
protected:
    IntegrityPassTest()
    {
        rv_ = new TStdDb("RV", nullptr, kRvKind, kEmbIndexCount, kEmbKindKeyLength);
        rv_->SetDbPath(world_.Folder(kwtest::TWorldPlace::Working));
        EXPECT_TRUE(rv_->DbOpen(nullptr));
    }
    ~IntegrityPassTest() override { rv_->ReleaseObject(); }

    IStdDB* DbOf(const TFaultCase& c) { return c.Invoicing ? static_cast<IStdDB*>(rv_) : world_.Db(c.Db); }
    TOwnedTable TableOf(const TFaultCase& c)
    {
        IStdDB* db = DbOf(c);
        return TOwnedTable(c.Class->Create(db, c.Letter, db->GetDbRecLen(), c.RecLen));
    }
    // Writes the case's record (Id aId, referring to aOwner); its key.
    std::string Put(const TFaultCase& c, std::int32_t aId, std::int32_t aOwner)
    {
        TOwnedTable table = TableOf(c);
        TStdTbCore* core = StdTbCoreOf(table.get());
        std::vector<std::uint8_t> r(static_cast<std::size_t>(std::max(core->TbRecLen(), c.RecLen)), 0);
        core->InitRec(r.data());
        c.Fill(r.data(), aId, aOwner);
        const string255 key = core->UpDateRec(r.data(), static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(core->LastError(), 0) << c.Name;
        return std::string(key.bytes());
    }
    std::vector<std::uint8_t> Get(const TFaultCase& c, const std::string& aKey)
    {
        TOwnedTable table = TableOf(c);
        std::vector<std::uint8_t> r(static_cast<std::size_t>(c.RecLen), 0);
        EXPECT_EQ(StdTbCoreOf(table.get())->GetRec(r.data(), '1', string255::FromBytes(aKey)), 0) << c.Name;
        return r;
    }

    static constexpr char kRvKind = 'N';
    kwtest::TTableWorld world_;
    TStdDb* rv_ = nullptr;
};

TEST_F(IntegrityPassTest, EveryTableIsWalkedAndEachPlantedFaultIsReportedButNotItsTwin)
{
    // The owners of the healthy twins: a sheet, a text header, a bill, a root component, an
    // invoice of a contract, a measurement and a company, each with Id kOwner.
    world_.Seed({"owners",
                 {kwtest::BillFamily().Rows[0], kwtest::ContractFamily().Rows[0], kwtest::InvoiceFamily().Rows[0],
                  kwtest::CompanyFamily().Rows[0]}},
                kOwner);
    const TFaultCase sheet{"sheet", Slot::GlobalDbLvEx, false, &kTTbAufmassHeaderClass, kTbAufmassHeaderLetter,
                           TTbAufmassHeader::kRecLen, "",
                           [](std::uint8_t* r, std::int32_t id, std::int32_t) {
                               EditRecord<TAufmassHeaderRecord>(r, [&](TAufmassHeaderRecord& h) { h.Id = id; });
                           }};
    const TFaultCase header{"text header", Slot::GlobalDbTexte, false, &kTTbTextHeaderClass, kTbTextHeaderLetter,
                            TTbTextHeader::kRecLen, "",
                            [](std::uint8_t* r, std::int32_t id, std::int32_t) {
                                EditRecord<TTextHeaderRecord>(r, [&](TTextHeaderRecord& h) {
                                    h.Id = id;
                                    h.IdBezug = DK_L_NULL;
                                });
                            }};
    Put(sheet, kOwner, DK_L_NULL);
    Put(header, kOwner, DK_L_NULL);
    Put(kFaultCases[0], kOwner, kOwner);  // the measurement the 'J' documents belong to
    Put(kFaultCases[3], kOwner, kRootParent);  // the component the 'B' variables belong to

    struct TPlanted {
        std::string TwinKey, FaultKey;
        std::vector<std::uint8_t> TwinBefore;
    };
    std::vector<TPlanted> planted;
    std::int32_t n = 1;
    for (const TFaultCase& c : kFaultCases) {
        TPlanted p;
        p.TwinKey = Put(c, kOwner + 1, kOwner);
        p.FaultKey = Put(c, 9000 + n, 9100 + n);
        p.TwinBefore = Get(c, p.TwinKey);
        planted.push_back(std::move(p));
        ++n;
    }

    // The pass over every database the faults are in, as a user runs it.
    TIntegrityPassResult all;
    TStdDbLogList log;
    for (IStdDB* db : {world_.Db(Slot::GlobalDbLV), world_.Db(Slot::GlobalDbLvEx), world_.Db(Slot::GlobalDbTexte),
                       world_.Db(Slot::GlobalDbTovan), world_.Db(Slot::GlobalDbQOffice), static_cast<IStdDB*>(rv_)}) {
        TIntegrityPassResult one = RunIntegrityPass(db, &log);
        all.Tables.insert(all.Tables.end(), one.Tables.begin(), one.Tables.end());
        all.Faults.insert(all.Faults.end(), one.Faults.begin(), one.Faults.end());
    }

    n = 1;
    for (std::size_t i = 0; i < std::size(kFaultCases); ++i, ++n) {
        const TFaultCase& c = kFaultCases[i];
        SCOPED_TRACE(c.Name);
        // A text line is reported by its header's Id.
        const std::int32_t faultId = c.Class == &kTTbTextzeileClass ? 9100 + n : 9000 + n;
        const auto reported = [&](std::int32_t id) {
            return std::any_of(all.Faults.begin(), all.Faults.end(), [&](const TIntegrityFault& f) {
                return f.ClassName == c.Class->ClassName && f.RecordId == id &&
                       f.Text.find(c.Field) != std::string::npos;
            });
        };
        EXPECT_TRUE(reported(faultId)) << testing::PrintToString(log);
        const std::int32_t twinId = c.Class == &kTTbTextzeileClass ? kOwner : kOwner + 1;
        EXPECT_FALSE(reported(twinId)) << "the healthy twin";
        EXPECT_EQ(Get(c, planted[i].TwinKey), planted[i].TwinBefore) << "the twin is left as it was";
    }
    // The document and the variable whose owner is gone lose the owner: stored so.
    TDokumentRecord doc;
    std::memcpy(static_cast<void*>(&doc), Get(kFaultCases[6], planted[6].FaultKey).data(), sizeof doc);
    EXPECT_EQ(doc.KzBezug, ' ');
    TVariableRecord var;
    std::memcpy(static_cast<void*>(&var), Get(kFaultCases[7], planted[7].FaultKey).data(), sizeof var);
    EXPECT_EQ(var.KzBezug, static_cast<char>(DK_FILL_CHAR));
    // The orphan measurement is reported, not changed: its table's rule corrects nothing.
    TAufmassRecord m;
    std::memcpy(static_cast<void*>(&m), Get(kFaultCases[0], planted[0].FaultKey).data(), sizeof m);
    EXPECT_EQ(m.IdAufmassHeader.get(), 9101);

    // Every table of the checked kinds has a record class and says how many records it walked;
    // the database info table has no rules and is listed as such.
    for (const TIntegrityTableResult& t : all.Tables) EXPECT_TRUE(t.HasRecordClass) << t.ClassName;
    const auto table = [&](const char* aClass) {
        const auto it = std::find_if(all.Tables.begin(), all.Tables.end(),
                                     [&](const TIntegrityTableResult& t) { return t.ClassName == aClass; });
        return it == all.Tables.end() ? TIntegrityTableResult{} : *it;
    };
    EXPECT_EQ(table("TTbAufmass").Records, 2 + 1);
    EXPECT_TRUE(table("TTbAufmass").HasRules);
    EXPECT_EQ(table("TTbAufmass").FaultyRecords, 1);
    EXPECT_EQ(table("TTbDokument").CorrectedRecords, 1);
    EXPECT_FALSE(table("TTbInfo").HasRules);
    EXPECT_NE(std::find(log.begin(), log.end(), "TTbAufmass '" + std::string(1, kTbAufmassLetter) +
                                                     "': 3 records checked, 1 faulty, 0 corrected"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "TTbInfo 'V': no rules, 1 records not checked"), log.end());
}

TEST_F(IntegrityPassTest, AnOwnerThatCannotBeReadIsReportedAndItsRecordsAreLeftAsTheyWere)
{
    // 'J' documents of the bill database, one whose measurement (in another database) is there
    // and one whose measurement is gone, and a variable of a bill partial quantity (also in that
    // database): the pass clears a gone owner and writes the record back.
    const TFaultCase& document = kFaultCases[6];
    const TFaultCase variable{"bill quantity variable", Slot::GlobalDbTovan, false, &kTTbVariableClass,
                              kTbVariableLetter, TTbVariable::kRecLen, "IdBezug",
                              [](std::uint8_t* r, std::int32_t id, std::int32_t owner) {
                                  EditRecord<TVariableRecord>(r, [&](TVariableRecord& v) {
                                      v.Id = id;
                                      v.IdBezug = owner;
                                      v.KzBezug = 'M';
                                  });
                              }};
    Put(kFaultCases[0], kOwner, kOwner);
    struct TCase {
        const TFaultCase* Case;
        std::int32_t Id, Owner;
    };
    const TCase cases[] = {{&document, 7001, kOwner}, {&document, 7002, 9999}};
    std::vector<std::string> keys;
    std::vector<std::vector<std::uint8_t>> before;
    for (const TCase& c : cases) {
        keys.push_back(Put(*c.Case, c.Id, c.Owner));
        before.push_back(Get(*c.Case, keys.back()));
    }
    const std::string varKey = Put(variable, 7003, 9998);
    const std::vector<std::uint8_t> varBefore = Get(variable, varKey);
    TStdDbLogList log;
    TIntegrityPassResult result;
    {
        kwtest::DebugOutputRecorder out;
        kwtest::FailingReads failing;
        failing.RefuseReadGate(world_.Db(Slot::GlobalDbLvEx));
        result = RunIntegrityPass(world_.Db(Slot::GlobalDbLV), &log);
        TIntegrityPassResult tovan = RunIntegrityPass(world_.Db(Slot::GlobalDbTovan), &log);
        result.Faults.insert(result.Faults.end(), tovan.Faults.begin(), tovan.Faults.end());
        EXPECT_GT(failing.Refused(), 0);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Id);
        EXPECT_EQ(Get(*cases[i].Case, keys[i]), before[i]) << "the record is left byte for byte";
        const bool reported = std::any_of(result.Faults.begin(), result.Faults.end(), [&](const TIntegrityFault& f) {
            return f.RecordId == cases[i].Id && f.Text.find("could not be read (4319)") != std::string::npos;
        });
        EXPECT_TRUE(reported) << testing::PrintToString(log);
    }
    EXPECT_EQ(Get(variable, varKey), varBefore) << "nothing of a record with an unread reference is written";
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& l) {
                               return l.rfind("TTbDokument", 0) == 0 && l.find(", 0 corrected, 2 not read") !=
                                                                            std::string::npos;
                           }),
              log.end())
        << testing::PrintToString(log);

    // Readable again, the same pass clears the gone owner and keeps the one that is there.
    RunIntegrityPass(world_.Db(Slot::GlobalDbLV), nullptr);
    EXPECT_EQ(Get(document, keys[0]), before[0]);
    TDokumentRecord gone;
    std::memcpy(static_cast<void*>(&gone), Get(document, keys[1]).data(), sizeof gone);
    EXPECT_EQ(gone.KzBezug, ' ');
}

}  // namespace
}  // namespace kw
