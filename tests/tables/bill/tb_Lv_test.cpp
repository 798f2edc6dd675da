// The bill header table on a real database made through the reference embedding's registry:
// the defaults of a new bill as golden bytes, the write with and without an active project, the
// keys, the delete with the import folder, and the upgrade of a legacy record byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DefaultKindRegistrations.h"
#include "FakeProjectData.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "RecordingDataCheck.h"
#include "ReferenceEmbedding.h"
#include "TempInstallation.h"
#include "UiRecorder.h"
#include "bill/tb_Lv.h"
#include "c_StdDBProvider.h"
#include "c_undo.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using Image = std::vector<std::uint8_t>;

std::string Hex(const std::uint8_t* p, std::size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
std::string Hex(const Image& r, std::size_t from, std::size_t to) { return Hex(r.data() + from, to - from); }
std::string Text(const Image& r, std::size_t at) { return std::string(reinterpret_cast<const char*>(&r[at + 1]), r[at]); }
template <class T>
T At(const Image& r, std::size_t at)
{
    le<T> v;
    std::memcpy(&v, &r[at], sizeof v);
    return v.get();
}
template <class T>
void PutAt(Image& r, std::size_t at, T value)
{
    const le<T> v(value);
    std::memcpy(&r[at], &v, sizeof v);
}
void PutText(Image& r, std::size_t at, const std::string& text)
{
    r[at] = static_cast<std::uint8_t>(text.size());
    std::memcpy(&r[at + 1], text.data(), text.size());
}
string255 Key(std::int32_t id) { return string255::From(IntToKey(11, id)); }
bool Contains(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

class TbLvTest : public ::testing::Test {
protected:
    TbLvTest()
    {
        StdDBProviderInitialization();
        std::filesystem::create_directories(folder_);
        std::filesystem::create_directories(projectFolder_);
        config_.idBasisWae = 7;  // the currency of a database outside every project
        db_ = new TStdDb("LV", nullptr, 'A', kEmbIndexCount, kEmbKindKeyLength);
        db_->SetDbPath(folder_);
        lv_ = dynamic_cast<TTbLV*>(TStdTbCore::CreateNew(db_, &kTTbLVClass));
    }
    ~TbLvTest() override
    {
        if (lv_) lv_->ReleaseObject();
        db_->ReleaseObject();
        StdDBProviderFinalization();
        StdDbFinalization();
        UndoFinalization();
    }

    Image NewBill()
    {
        Image r(kLvRecordSize, 0xA5);
        lv_->InitRec(r.data());
        return r;
    }
    // Writes the bill (a new one gets the next Id) and reads it back by the key written.
    Image WriteAndRead(Image r)
    {
        const string255 key = lv_->UpDateRec(r.data(), '1', Key(At<std::int32_t>(r, 48)));
        EXPECT_EQ(lv_->LastError(), 0);
        Image back(kLvRecordSize, 0);
        EXPECT_EQ(lv_->GetRec(back.data(), '1', key), 0) << Hex(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
        return back;
    }
    kwtest::TFakeProject& ActiveProject()
    {
        kwtest::TFakeProject& p = projects_.Open(projectFolder_, 3);
        projects_.SetActive(&p);
        return p;
    }

    kwtest::TempInstallation install_;
    kwtest::TFakeConfigValues config_;
    kwtest::TFakeProjectManager projects_;
    TReferenceEmbedding host_;
    std::string folder_ = install_.Root().path().string() + "/data/";
    std::string projectFolder_ = install_.Root().path().string() + "/project/";
    TStdDb* db_ = nullptr;
    TTbLV* lv_ = nullptr;
};

TEST_F(TbLvTest, ANewBillHoldsTheInitialValuesOfTheFieldList)
{
    ASSERT_NE(lv_, nullptr) << "the registry makes the table of its row";
    EXPECT_EQ(lv_->TbTyp(), 'A');
    EXPECT_EQ(lv_->TbRecLen(), 1792);
    EXPECT_EQ(lv_->DbRecLen(), 1796);

    const Image r = NewBill();
    EXPECT_EQ(r[4], 'A') << "the header comes from the base";
    EXPECT_EQ(Hex(r, 48, 73), "FF FF FF 7F A0 86 01 00 FF FF FF 7F 00 00 00 00 00 00 00 00 00 FF FF 01 80");
    EXPECT_EQ(At<std::int32_t>(r, 73), TodayAsInt());
    EXPECT_EQ(Hex(r, 164, 182), "00 00 00 00 00 00 00 00 FF FF 00 00 00 00 00 00 00 00");
    EXPECT_EQ(At<double>(r, 212), -1.0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[245]), 6), "NN PZS");
    EXPECT_EQ(Hex(r, 363 + 50, 423), "00 00 00 00 00 00 00 00 FF FF") << "the sixth surcharge cost";
    EXPECT_EQ(Hex(r, 447, 470),
              "80 01 80 80 80 80 80 80 80 80 80 80 80 80 80 01 01 01 01 80 80 80 80")
        << "print options: byte 14 unset, 15 True";
    EXPECT_EQ(Hex(r, 470, 500), "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 01 00 00 01 00 01 53");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[533]), 2), "9N");
    EXPECT_EQ(Hex(r, 616, 650),
              "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF "
              "80 80 80 80 80 80 80 80 80 80 80 80 80 01");
    EXPECT_EQ(Text(r, 685), "Months");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[698]), 2), " P");
    EXPECT_EQ(At<double>(r, 788), -1.0);
    EXPECT_EQ(Hex(r, 1606, 1622), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Hex(r, 1662 + 17 * i, 1679 + 17 * i), "00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 00");
    EXPECT_EQ(Hex(r, 1774, 1792), "00 00 00 00 00 00 00 00 FF FF 00 00 00 00 00 00 00 00");
}

TEST_F(TbLvTest, AWriteWithoutAProjectKeepsTheMarkersAndWithOneFillsThem)
{
    Image bill = NewBill();
    PutAt<std::int32_t>(bill, 48, 5);
    bill[685] = 0;  // GwlEinheit empty
    const Image plain = WriteAndRead(bill);
    EXPECT_EQ(Hex(plain, 69, 73), "FF FF 01 80");
    EXPECT_EQ(At<std::int16_t>(plain, 172), -1);
    EXPECT_EQ(At<double>(plain, 212), -1.0);
    EXPECT_EQ(plain[447], 0x80);
    EXPECT_EQ(plain[471], 0) << "PosMaske stays empty";
    EXPECT_EQ(Text(plain, 685), "");
    EXPECT_EQ(Hex(plain, 1606, 1610), "00 00 00 00");

    kwtest::TFakeProject& project = ActiveProject();
    project.useLongKT = 2;
    project.mwst = 16.0;
    project.ozFormat = "1234567890ABCDEFGHIJKLMNO";  // 25 characters
    project.ozSchrittweiteGT[3] = 5;
    project.ozAutoNumGT[3] = false;
    project.useKatOZ_ = true;
    project.printOptionAV[static_cast<std::size_t>(TAvPrintOption::MatLohnDrucken)] = false;
    Image marked = NewBill();
    PutAt<std::int32_t>(marked, 48, 6);
    marked[685] = 0;
    marked[452] = 0;  // OZDrucken set by the bill: kept
    PutAt<std::int16_t>(marked, 182 + 8, 4);  // a currency of its own: kept
    const Image filled = WriteAndRead(marked);
    EXPECT_EQ(Hex(filled, 69, 73), "07 00 01 02") << "database currency (base currency), UseLongKT";
    EXPECT_EQ(At<std::int16_t>(filled, 172), 7);
    EXPECT_EQ(At<std::int16_t>(filled, 190), 4);
    EXPECT_EQ(At<std::int16_t>(filled, 413 + 8), 7) << "the sixth surcharge cost";
    EXPECT_EQ(At<std::int16_t>(filled, 1782), 7);
    EXPECT_EQ(At<double>(filled, 212), 16.0);
    EXPECT_EQ(At<double>(filled, 788), 16.0);
    EXPECT_EQ(Hex(filled, 447, 470),
              "00 01 01 01 01 00 00 00 00 00 00 00 01 00 01 01 01 01 01 00 01 00 00");
    EXPECT_EQ(Text(filled, 471), "1234567890ABCDEFGHIJ") << "OZFormat cut to 20";
    EXPECT_EQ(At<std::int16_t>(filled, 616), 10);
    EXPECT_EQ(At<std::int16_t>(filled, 616 + 6), 5);
    EXPECT_EQ(Hex(filled, 636, 650), "01 01 01 00 01 01 01 01 01 01 01 01 00 01");
    EXPECT_EQ(Text(filled, 685), "Months");
    EXPECT_NE(Hex(filled, 1606, 1622), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST_F(TbLvTest, KeysOfTheThreeIndexesAndTheirDecoding)
{
    struct Case {
        std::int32_t szPrj, id;
        char zeilenart;
        char index;
        std::string key;
    };
    const std::string nullId(11, DK_FILL_CHAR);
    const std::vector<Case> cases = {
        {100000, 5, '9', '1', "00000000005"},
        {100000, 5, '9', '2', "00000100000"},
        {100000, 5, '9', '3', "00000100000000000000059"},
        {100000, DK_L_NULL, '9', '1', nullId},
        {7, DK_L_NULL, '1', '3', "00000000007" + nullId + "1"},
        {7, 5, '9', '0', ""},
    };
    for (const Case& c : cases) {
        Image r = NewBill();
        PutAt<std::int32_t>(r, 48, c.id);
        PutAt<std::int32_t>(r, 52, c.szPrj);
        r[533] = static_cast<std::uint8_t>(c.zeilenart);
        EXPECT_EQ(lv_->GetKey(r.data(), static_cast<char>(c.index | kStdTbFromRecord), false).str(), c.key) << c.index;
        if (c.index == '0') continue;
        Image decoded = NewBill();
        ASSERT_TRUE(lv_->SetKeyFields(decoded.data(), c.index, string255::FromBytes(c.key)));
        EXPECT_EQ(lv_->GetKey(nullptr, c.index, true).str(), c.key) << "decoded back " << c.index;
    }

    std::vector<std::string> parts;
    TTbLV::DecodeKey("00000100000000000000059", '3', &parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"00000100000", "00000000005", "9"}));
    TTbLV::DecodeKey("00000100000000000000059", '1', &parts);
    EXPECT_EQ(parts.size(), 3u) << "only index '3' decodes";

    ComPtr<ITbLV_Index_3> index = TTbLV::Create_Index_3();
    EXPECT_EQ(index->GetRawRecord().str(), std::string(23, DK_FILL_CHAR));
    EXPECT_EQ(index->GetRawLength(), 23);
    EXPECT_EQ(index->GetToken(), '3');
    index->SetRawRecord(string255::FromBytes("00000100000000000000059"));
    EXPECT_EQ(index->GetSzPrj(), 100000);
    EXPECT_EQ(index->GetID(), 5);
    EXPECT_EQ(index->GetZeilenart(), '9');
    ComPtr<ITbLV_Index_3> clone = index->Clone().As<ITbLV_Index_3>();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetRawRecord().str(), "00000100000000000000059");
    EXPECT_TRUE(index.As<ITbIndex>());

    kwtest::UiRecorder ui;
    index->SetRawRecord(string255::FromBytes("0000010000000000000005"));  // 22 characters
    EXPECT_EQ(index->GetZeilenart(), DK_FILL_CHAR);
    EXPECT_TRUE(Contains(ui.Texts(), kTbLvIndex3SetInvalidLength));
    string255 ignored;
    lv_->GetKeyString('4', ignored);
    EXPECT_TRUE(Contains(ui.Texts(), kTbLvGetKeyStringInvalidIndex));
    EXPECT_FALSE(lv_->SetKeyFields(nullptr, '4', Key(1)));
    EXPECT_TRUE(Contains(ui.Texts(), kTbLvSetKeyInvalidIndex));
}

TEST_F(TbLvTest, DeleteRemovesTheBillAndTheFilesOfItsImportFolderOnly)
{
    ActiveProject();
    const Image stored = WriteAndRead(NewBill());
    const std::int32_t id = At<std::int32_t>(stored, 48);
    ASSERT_NE(id, DK_L_NULL);
    const auto importFolder = [&](std::int32_t billId) {
        const std::filesystem::path p = projectFolder_ + "Bim-Lv-Container/Import/" + std::to_string(billId);
        std::filesystem::create_directories(p / "sub");
        std::ofstream(p / "model.ifc") << "x";
        std::ofstream(p / "sub" / "kept.txt") << "y";
        return p;
    };
    const std::filesystem::path own = importFolder(id);
    const std::filesystem::path other = importFolder(id + 1);

    EXPECT_TRUE(lv_->DeleteRec('1', Key(id)));
    Image back(kLvRecordSize, 0);
    EXPECT_NE(lv_->GetRec(back.data(), '1', Key(id)), 0) << "the bill is gone";
    EXPECT_TRUE(std::filesystem::is_directory(own)) << "the folder stays";
    EXPECT_FALSE(std::filesystem::exists(own / "model.ifc"));
    EXPECT_TRUE(std::filesystem::exists(own / "sub" / "kept.txt")) << "only the folder's own files go";

    // A bill that cannot be read has no Id: nothing keyed by an Id is touched.
    lv_->DeleteRec('1', Key(id + 1));
    EXPECT_TRUE(std::filesystem::exists(other / "model.ifc"));

    // Without an import folder the file system stays as it is.
    Image second = NewBill();
    PutAt<std::int32_t>(second, 48, 50);
    second = WriteAndRead(second);
    ASSERT_EQ(At<std::int32_t>(second, 48), 50);
    EXPECT_TRUE(lv_->DeleteRec('1', Key(50)));
    EXPECT_FALSE(std::filesystem::exists(projectFolder_ + "Bim-Lv-Container/Import/50"));
}

// A bill of stored version 700 in its legacy form: 615 bytes behind a 5-byte header.
Image LegacyBill700()
{
    Image r(kLvLegacyLength700, 0);
    PutAt<std::int32_t>(r, 0, kLvLegacyLength700);
    r[4] = 'A';
    PutText(r, 17, "OLDNAME");
    PutText(r, 34, "KAT1");
    PutText(r, 44, "KAT4-CODE");
    PutText(r, 75, "LKT-17");
    PutText(r, 100, "KAT5");
    PutAt<double>(r, 121, 1234.5);  // the total, without currency
    PutAt<double>(r, 280, 3.0);     // cash discount percent
    PutAt<std::int32_t>(r, 288, 14);  // cash discount days
    PutAt<double>(r, 607, 99.0);      // the last amount
    return r;
}

TEST_F(TbLvTest, AVersion700RecordPassesEveryUpgradeStepByteByByte)
{
    kwtest::TFakeProject& project = ActiveProject();
    project.mwst = 16.0;
    // What the buffer holds beyond the stored record must not leak into the added bytes.
    lv_->SetTbVarRecLen(kLvLegacyLength805);
    std::memset(lv_->GetDbRecord(), 0xEE, kLvLegacyLength805);
    const Image legacy = LegacyBill700();
    lv_->SetTbVarRecLen(kLvLegacyLength700);
    std::memcpy(lv_->GetDbRecord(), legacy.data(), legacy.size());

    EXPECT_TRUE(lv_->Convert(700));
    ASSERT_EQ(lv_->GetTbVarRecLen(), 1749);
    const Image r(lv_->GetDbRecord(), lv_->GetDbRecord() + 1749);
    EXPECT_EQ(At<std::int32_t>(r, 0), 1749);
    EXPECT_EQ(r[4], 'A');
    EXPECT_EQ(Hex(r, 121, 131), "00 00 00 00 00 4A 93 40 07 00") << "the total gains the database currency";
    EXPECT_EQ(Hex(r, 647, 657), "00 00 00 00 00 C0 58 40 07 00");
    EXPECT_EQ(Hex(r, 17, 26), "00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Text(r, 763), "OLDNAME") << "the name (current offset 806)";
    // Kept as the steps write them: the project's VAT that the 788 step puts at 756 is zeroed
    // with the old catalogue code at 753 (10 bytes) and its last byte is the name's length.
    EXPECT_EQ(Hex(r, 753, 764), "00 00 00 00 00 00 00 00 00 00 07");
    EXPECT_EQ(Hex(r, 696, 706), "00 00 00 00 00 00 00 00 07 00");
    EXPECT_EQ(Hex(r, 667, 688), Hex(Image(21, 0), 0, 21)) << "the gap of the 745 step is zero";
    EXPECT_EQ(Text(r, 1053), "KAT1");
    EXPECT_EQ(Text(r, 1104), "");
    EXPECT_EQ(Text(r, 1155), "");
    EXPECT_EQ(Text(r, 1206), "KAT4-CODE");
    EXPECT_EQ(Text(r, 1257), "KAT5");
    EXPECT_EQ(Hex(r, 34, 54), Hex(Image(20, 0), 0, 20)) << "old code places zeroed";
    EXPECT_EQ(Text(r, 1670), "LKT-17");
    EXPECT_NE(Hex(r, 1563, 1579), Hex(Image(16, 0), 0, 16)) << "a new GUID";
    EXPECT_EQ(Hex(r, 1619, 1636), "00 00 00 00 00 00 08 40 00 00 00 00 03 0E 00 00 00");
    EXPECT_EQ(Hex(r, 1636, 1653), "00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 00");
    EXPECT_EQ(Hex(r, 1579, 1589), "00 00 00 00 00 00 00 00 FF FF");
    EXPECT_EQ(Hex(r, 1731, 1749), "00 00 00 00 00 00 00 00 FF FF 00 00 00 00 00 00 00 00");

    // A version from 805 on changes nothing.
    EXPECT_TRUE(lv_->Convert(805));
    EXPECT_EQ(Image(lv_->GetDbRecord(), lv_->GetDbRecord() + 1749), r);
}

TEST_F(TbLvTest, AVersion700RecordEndsWithTheCurrentHeaderAt1792Bytes)
{
    ActiveProject();
    TStdTbConversionScope conversion;
    const Image legacy = LegacyBill700();
    lv_->SetTbVarRecLen(kTbLvRecLen);
    std::memset(lv_->GetDbRecord(), 0, kLvRecordSize);
    std::memcpy(lv_->GetDbRecord(), legacy.data(), legacy.size());
    lv_->SetTbPhysRecLen(kLvLegacyLength700);

    ASSERT_TRUE(lv_->Convert(700, kDbHeaderVersion48 - 1));
    const Image r(lv_->GetDbRecord(), lv_->GetDbRecord() + kLvRecordSize);
    EXPECT_EQ(At<std::int32_t>(r, 0), 1792);
    EXPECT_EQ(r[4], 'A');
    EXPECT_EQ(At<std::uint16_t>(r, 5), 48);
    EXPECT_EQ(Text(r, 806), "OLDNAME");
    EXPECT_EQ(Text(r, 1096), "KAT1");
    EXPECT_EQ(Text(r, 1249), "KAT4-CODE");
    EXPECT_EQ(Text(r, 1300), "KAT5");
    EXPECT_EQ(Text(r, 1713), "LKT-17");
    EXPECT_NE(Hex(r, 1606, 1622), Hex(Image(16, 0), 0, 16));
    EXPECT_EQ(Hex(r, 1662, 1679), "00 00 00 00 00 00 08 40 00 00 00 00 03 0E 00 00 00");
    EXPECT_EQ(Hex(r, 164, 174), "00 00 00 00 00 4A 93 40 07 00") << "Summe";
    EXPECT_EQ(Hex(r, 1774, 1792), "00 00 00 00 00 00 00 00 FF FF 00 00 00 00 00 00 00 00");
}

TEST_F(TbLvTest, TheIntegrityCheckAsksForTheIdTheReferencesAndTheCodesAndStoresTheResults)
{
    Image bill = NewBill();
    PutAt<std::int32_t>(bill, 48, 4);
    PutAt<std::int32_t>(bill, 139, 12);  // IdLkt
    bill[245] = 'Q';                       // Status
    WriteAndRead(bill);

    kwtest::TRecordingDataCheck check;
    check.IdResults["Id"] = 9;
    check.ForeignKeyResults["IdLkt"] = DK_L_NULL;
    check.CodeResults["Status"] = 'N';
    check.CodeResults["LBArt"] = 'L';
    lv_->CheckDataIntegrity(&check);

    const auto has = [&](const std::string& line) { return check.Count(line) == 1; };
    EXPECT_TRUE(has("SetRecordId(4)"));
    EXPECT_TRUE(has("CheckId(Id,4,2147483647)")) << "the first bill's predecessor is an empty record";
    EXPECT_TRUE(has("CheckForeignKey(IdCad,2147483647,2147483647,D,TTbCadLink)"));
    EXPECT_TRUE(has("CheckForeignKey(IdLkt,12,2147483647,D,TTbLkt)"));
    EXPECT_TRUE(has("CheckCode(Status,Q,N,N=neu, S=geschätzt,A=ausgeschrieben,B=angeboten,V=vergeben,F=abgerechnet,STATUS)"));
    EXPECT_TRUE(has("CheckCode(NachtrPhase, , ,,)"));
    EXPECT_TRUE(has("CheckCode(Zeilenart,9,9,0=Leer,1=Einfach,2=Doppelt,3=PA,4=Kommentar,5=ZSumme,6=HSumme,7=GSumme,9=Normal,)"));
    ASSERT_EQ(check.EndedRecords.size(), 1u);
    const Image& checked = check.EndedRecords[0];
    EXPECT_EQ(At<std::int32_t>(checked, 48), 9);
    EXPECT_EQ(At<std::int32_t>(checked, 139), DK_L_NULL);
    EXPECT_EQ(checked[245], 'N');
    EXPECT_EQ(checked[699], 'L');
    EXPECT_EQ(check.EndedTables, std::vector<std::string>{"TTbLV"});
}

TEST_F(TbLvTest, TheCurrencyPassGivesEveryAmountAndTheBillTheTargetCurrency)
{
    db_->SetIdZielWae(9);
    db_->SetOnlyCurrencyIDAssign(true);
    Image bill = NewBill();
    PutAt<double>(bill, 164, 12.5);
    lv_->SetTbRecord(bill.data());
    EXPECT_TRUE(lv_->Convert(kCurrencyConvertVersion));
    const Image r(lv_->GetDbRecord(), lv_->GetDbRecord() + kLvRecordSize);
    EXPECT_EQ(At<std::uint16_t>(r, 69), 9);
    EXPECT_EQ(Hex(r, 164, 174), "00 00 00 00 00 00 29 40 09 00") << "the amount kept, its currency converted";
    for (const std::size_t at : {182u, 363u + 50u, 700u, 1085u, 1652u, 1774u})
        EXPECT_EQ(At<std::int16_t>(r, at + 8), 9) << at;
    EXPECT_EQ(At<double>(r, 212), -1.0) << "no other field changes";
}

}  // namespace
}  // namespace kw
