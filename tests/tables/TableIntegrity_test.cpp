// The integrity checks of the measurement and component tables through the recording checker:
// the calls in order with the values they see, and the checker's answers stored back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "RecordingDataCheck.h"
#include "TableWorld.h"
#include "tb_Aufmass.h"
#include "tb_Bauteil.h"
#include "tb_CadKey.h"
#include "tb_Gaeb.h"

namespace kw {
namespace {

using kwtest::TBytesRecord;

// A table object needs a database; the checks never touch it.
class TableIntegrityTest : public ::testing::Test {
protected:
    // Runs the table's checks of r against pred; the record as the checks left it.
    template <class TTable, class TRecord>
    TRecord Check(kwtest::TRecordingDataCheck& check, const TRecord& r, const TRecord& pred)
    {
        ComPtr<TBytesRecord> record(new TBytesRecord(r));
        ComPtr<TBytesRecord> before(new TBytesRecord(pred));
        TOwnedTable table(new TTable(world_.Db(TGlobalDbSlot::GlobalDbTovan), 'Z', 4153,
                                     static_cast<std::int32_t>(sizeof r)));
        static_cast<TTable*>(table.get())->DoValidateRecord(&check, record.get(), before.get());
        return record->template As<TRecord>();
    }

    kwtest::TTableWorld world_;
};

TEST_F(TableIntegrityTest, ADeductionChecksItsOwnerByKindAndItsCodesOnlyWithAnOwner)
{
    auto r = InitialRecord<TAbzugRecord>();
    r.Id = 4;
    r.KzBezug = 'R';
    r.IdBezug = 12;
    auto pred = InitialRecord<TAbzugRecord>();
    pred.Id = 3;
    kwtest::TRecordingDataCheck check;
    check.CodeResults["Typ"] = 'U';
    const TAbzugRecord after = Check<TTbAbzug>(check, r, pred);
    const std::vector<std::string> want = {
        "SetRecordId(4)",
        "CheckId(Id,4,3)",
        "CheckCode(KzBezug,R, ,V=Vertrag, R=Rechnung,)",
        "IsNullCode(KzBezug,R, )",
        "CheckForeignKey(IdBezug,12,2147483647,M,TTbRechnung)",
        "IsNullKey(IdBezug,12,2147483647)",
        "CheckCode(KzBruttoNetto, , ,B=brutto, N=netto,)",
        "CheckCode(Typ, , ,U=Umlagen,R=Rückstellungen,E=Einbehalte, W=Wertminderung, S=Schaden, F=Fremdleistung, "
        "G=Gewaehr, B=Bauleistung, V=Vertrag,)",
        "CheckCode(SubTyp, , ,L=leistungsmindernde Abzüge, S=sonstige Abzüge,)",
    };
    EXPECT_EQ(check.Calls, want);
    EXPECT_EQ(after.Typ, 'U') << "the checker's answer is stored";

    // Another kind: no owner, so neither the owner nor the codes are checked.
    r.KzBezug = 'X';
    kwtest::TRecordingDataCheck other;
    EXPECT_EQ(Check<TTbAbzug>(other, r, pred).IdBezug.get(), DK_L_NULL);
    EXPECT_EQ(other.Count("IsNullKey(IdBezug,2147483647,2147483647)"), 1u);
    EXPECT_EQ(other.Calls.size(), 5u);
}

TEST_F(TableIntegrityTest, ARootComponentGetsTheHintInsteadOfAParentCheck)
{
    auto r = InitialRecord<TBauteilRecord>();
    r.Id = 2;
    r.ZuBT = kRootParent;
    kwtest::TRecordingDataCheck check;
    check.Info = "BT";
    check.ForeignKeyResults["IdBeschr"] = 77;
    const TBauteilRecord after = Check<TTbBauteil>(check, r, InitialRecord<TBauteilRecord>());
    EXPECT_EQ(check.Count("CheckForeignKey(ZuBT,2147483646,2147483647,D,TTbBauteil)"), 0u);
    EXPECT_EQ(check.Info, "BT\r\n      Hinweis: ZuBT = DK_L_NULL-1 -> Id ist Root -> kein Fehler!");
    EXPECT_EQ(after.IdBeschr.get(), 77);
    EXPECT_EQ(check.Count("CheckCode(Zeilenart,9,9,0=Leer,1=Einfach,2=Doppelt,3=PA,4=Kommentar,5=ZSumme,6=HSumme,"
                          "7=GSumme,9=Normal,)"),
              1u);

    r.ZuBT = 5;
    kwtest::TRecordingDataCheck child;
    Check<TTbBauteil>(child, r, InitialRecord<TBauteilRecord>());
    EXPECT_EQ(child.Count("CheckForeignKey(ZuBT,5,2147483647,D,TTbBauteil)"), 1u);
}

TEST_F(TableIntegrityTest, ARelationNamesItsServiceAndChecksBothEnds)
{
    auto r = InitialRecord<TTLanTMRecord>();
    r.IdTM = 8;
    r.IdTL = 9;
    kwtest::TRecordingDataCheck check;
    check.ForeignKeyResults["IdTL"] = DK_L_NULL;
    const TTLanTMRecord after = Check<TTbTLanTM>(check, r, r);
    EXPECT_EQ(check.Calls, (std::vector<std::string>{"SetRecordId(8)", "SetInfo(IdTL=9)",
                                                      "CheckForeignKey(IdTM,8,2147483647,D,TTbTeilmenge)",
                                                      "CheckForeignKey(IdTL,9,2147483647,D,TTbBauteil)"}));
    EXPECT_EQ(after.IdTL.get(), DK_L_NULL);
}

TEST_F(TableIntegrityTest, ExchangeDataChecksItsBillAndKeepsTheAnswer)
{
    auto r = InitialRecord<TGaebRecord>();
    r.IdLv = 7;
    kwtest::TRecordingDataCheck check;
    check.ForeignKeyResults["IdLv"] = DK_L_NULL;
    const TGaebRecord after = Check<TTbGaeb>(check, r, InitialRecord<TGaebRecord>());
    EXPECT_EQ(check.Calls, (std::vector<std::string>{"SetRecordId(7)", "CheckForeignKey(IdLv,7,2147483647,A,TTbLV)",
                                                      "IsNullKey(IdLv,2147483647,2147483647)"}));
    EXPECT_EQ(after.IdLv.get(), DK_L_NULL);
}

TEST_F(TableIntegrityTest, CadKeysCheckTheirIdAndLinksTheirKey)
{
    auto key = InitialRecord<TCadKeyRecord>();
    key.Id = 6;
    auto keyPred = InitialRecord<TCadKeyRecord>();
    keyPred.Id = 6;
    kwtest::TRecordingDataCheck keys;
    keys.IdResults["Id"] = 7;
    EXPECT_EQ(Check<TTbCadKey>(keys, key, keyPred).Id.get(), 7);
    EXPECT_EQ(keys.Calls, (std::vector<std::string>{"SetRecordId(6)", "CheckId(Id,6,6)"}));

    auto link = InitialRecord<TCadLinkRecord>();
    link.Id = 3;
    link.IdCadKey = 12;
    kwtest::TRecordingDataCheck links;
    links.ForeignKeyResults["IdCadKey"] = DK_L_NULL;
    EXPECT_EQ(Check<TTbCadLink>(links, link, link).IdCadKey.get(), DK_L_NULL);
    EXPECT_EQ(links.Calls, (std::vector<std::string>{"SetRecordId(3)",
                                                      "CheckForeignKey(IdCadKey,12,2147483647,D,TTbCadKey)"}));
}

}  // namespace
}  // namespace kw
