// Old project folders: the binary settings records read by their thresholds and bounds, the
// conversion into ObjectData.Ini with its renames and the backup step, the fuzz seeds of the
// readers; and the workstation and user names of the process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "BuildProfile.h"
#include "Files.h"
#include "KwFileStream.h"
#include "LegacyFuzz.h"
#include "Modules.h"
#include "ObjectDataFixture.h"
#include "PrivateProfile.h"
#include "QUtils_Modul.h"
#include "SameText.h"
#include "SystemNames.h"
#include "TextCodec.h"
#include "c_ObjectData.h"
#include "c_netz.h"

using namespace kw;

namespace kwtest {
namespace {

// A record written byte by byte, zero where nothing is put.
struct RecordWriter {
    // The buffer keeps exactly this size as long as each write fits. No method checks its offset,
    // so a text running past the end would lengthen the string and the file written from it, and a
    // number would write outside the buffer.
    explicit RecordWriter(size_t size) : bytes(size, '\0') {}
    // Stores a length byte and then the code page characters, so the length counts code page bytes
    // and not UTF-8 bytes: "Neubau Süd" has 11 bytes in UTF-8 but puts 10 at offset 7 and its
    // characters at 8 to 17. Writing a shorter text over a longer one leaves the old tail behind
    // the new length.
    RecordWriter& Text(size_t at, const std::string& utf8)
    {
        const std::string cp = Utf8ToCp1252(utf8);
        bytes[at] = static_cast<char>(cp.size());
        bytes.replace(at + 1, cp.size(), cp);
        return *this;
    }
    // The type of the argument decides how many bytes are written, which is why callers name it
    // where the literal has another width: a bare 'K' would fill one byte and not the two of the
    // field at 229. Copying with memcpy allows odd offsets such as 229 or 1307.
    template <class T>
    RecordWriter& Put(size_t at, T value)
    {
        std::memcpy(bytes.data() + at, &value, sizeof value);  // the tests run little-endian
        return *this;
    }
    RecordWriter& Byte(size_t at, uint8_t v) { return Put<uint8_t>(at, v); }
    std::string bytes;
};

constexpr double kUnrounded = 1.00000000000001;  // changes when rounded at 1e-13

// Builds a main record in which nearly every field differs from its default, so that a field the
// reader skips shows up. The number is a parameter because the backup tests decide by it whether a
// backup belongs to the ini.
std::string MainFixture(const std::string& number = "P2024")
{
    RecordWriter r(kOldObjektSize);
    // The flag at 133 is stored as 2, so the reader must take a value other than 1 as true.
    r.Text(7, "Neubau S\xC3\xBC" "d").Text(67, "Stadt").Byte(133, 2);
    // The amounts at 192 and 200 differ on purpose from the pair in the extension record (111.5
    // and 222.5); the result tells which of the two records supplied it.
    r.Put(184, 1234.5).Put(192, 100.25).Put(200, 300.5).Text(208, number).Put<uint16_t>(229, 'K');
    r.Byte(231, 1).Byte(232, 2).Byte(233, 9).Put<int16_t>(234, -5).Byte(236, 1).Byte(237, 1).Byte(238, 3);
    r.Byte(239, 1).Byte(240, 7).Text(254, "Absender").Byte(352, 0);
    // Written as block start plus index, one byte for each flag. Flags left at zero must read as
    // false, which ExpectFixture checks on samples from each block.
    r.Byte(440 + 0, 1).Byte(440 + 13, 1);                     // PB: first and last
    r.Byte(472 + 3, 1).Byte(472 + 15, 1);                     // KE: NurBTsMitTMs, TmVarAnsaetze
    r.Byte(488 + 2, 1).Byte(488 + 5, 1).Byte(488 + 22, 1);    // AV: Unterschrift, MatLohnDrucken, OZvorHinweis
    r.Byte(536, 0).Byte(538, 1).Byte(539, 1).Byte(540, 1);
    r.Put(624, 7.00000000000001).Put(666, kUnrounded).Byte(674, 42).Byte(684, 1).Byte(685, 1);
    // The last number starts at 704 and takes four bytes, so it needs a record of 708 bytes; the
    // size test below cuts the file around that limit.
    r.Text(686, "CHF").Put<int32_t>(700, 4711).Put<int32_t>(704, 3);
    return r.bytes;
}

// Stored currency numbers, one for each of the twelve amounts, chosen around the limits of what
// the reader accepts. The table below holds the expected result at the same index, so both must be
// changed together.
const int16_t kCurrencyIds[12] = {-1, 886, 887, 32765, 32766, 0, 5, 100, -32768, 32767, 1, 2};
// Of the values tried, 0 to 886 and also 32766 and 32767 stay as they are; negative ones, 887 and
// 32765 become 32766. Index 1 therefore keeps 886, while index 2 turns 887 into 32766.
const int16_t kCurrencyKept[12] = {32766, 886, 32766, 32766, 32766, 0, 5, 100, 32766, 32767, 1, 2};

// Builds the matching extension record. It takes the root because two folder names are stored as
// full paths; each must fit the 255 characters a length byte can count.
std::string ExtFixture(const std::string& root)
{
    RecordWriter r(kOldObjektExSize);
    r.Byte(12, 3).Text(17, "Grundbuch").Put<int16_t>(98, -2).Put<int16_t>(100, 7).Put<int16_t>(102, 8);
    r.Put<int16_t>(104, 9).Text(106, "Flurst").Text(187, "Lage").Put(268, kUnrounded);
    r.Text(276, "99.99").Text(307, "9.9").Text(338, "11.22.3333");
    r.Byte(375, 1).Byte(376, 1).Byte(377, 1).Byte(386, 1).Text(387, root + "Stamm/").Text(645, root + "Kat/");
    r.Byte(897, 1).Byte(898, 1).Byte(899, 1).Byte(900, 1);
    // Four arrays of ten 16-bit numbers lie 20 bytes apart, followed by ten single bytes at 1012.
    // For i = 9 the writes go to 950, 970, 990, 1010 and 1021, with -10, 9, 309, 1 and 180.
    for (int i = 0; i < 10; ++i) {
        r.Put<int16_t>(932 + 2 * i, static_cast<int16_t>(-1 - i)).Put<int16_t>(952 + 2 * i, static_cast<int16_t>(i));
        r.Put<int16_t>(972 + 2 * i, static_cast<int16_t>(300 + i)).Put<int16_t>(992 + 2 * i, 1);
        r.Byte(1012 + i, static_cast<uint8_t>(i * 20));  // bytes beyond 0/1 stay as they are
    }
    r.Put<int16_t>(1052, 7).Put(1054, 12.5).Put<int16_t>(1062, 44).Text(1064, "Baustelle").Text(1145, "Statiker");
    r.Text(1226, "Fach").Put<int16_t>(1307, 3).Text(1309, "Phase");
    // Each amount takes 10 bytes, a double and then its 16-bit currency number. The twelfth starts
    // at 1500 and ends at 1510, just where the next field begins.
    for (int i = 0; i < 12; ++i) r.Put(1390 + 10 * i, 10.0 * i).Put<int16_t>(1398 + 10 * i, kCurrencyIds[i]);
    // The version text is the last field: its length byte at 1585 and 12 characters fill the
    // record to 1598. A longer version would lengthen the record, and the reader takes it at the
    // exact size only.
    r.Put(1510, 111.5).Put(1518, 222.5).Byte(1566, 3).Byte(1584, 1).Text(1585, RunningProductVersion());
    return r.bytes;
}

class LegacyFiles : public ObjectDataTest {
protected:
    // Setting the path already loads, so the object comes back filled. With readOnly false the
    // call also converts the folder, which is why some tests call it and drop the result.
    std::unique_ptr<TProjectDataImpl> Settings(const std::string& at, bool readOnly)
    {
        auto d = TBaseObjectData::New<TProjectDataImpl>(readOnly);
        d->SetPath(at);
        return d;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(folder + name); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
        // A directory iterator gives no fixed order. Sorting by bytes puts capitals before small
        // letters, so the expected lists have OBJEKT.bak before ObjectData.Ini and objektex.dat
        // last among these.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Every value of the two fixtures, as the settings hold them.
void ExpectFixture(TProjectDataImpl& d, const std::string& root, bool fromIni = false)
{
    // The flags the old records do not hold keep their defaults.
    auto defaults = TBaseObjectData::New<TProjectDataImpl>(true);
    EXPECT_EQ(d.Description, "Neubau S\xC3\xBC" "d");
    EXPECT_EQ(d.Auftraggeber, "Stadt");
    EXPECT_TRUE(d.Brutto);
    EXPECT_EQ(d.AktuelleKostenAusLVs, 1234.5);
    EXPECT_EQ(d.BGF, 111.5);  // the extension record's
    EXPECT_EQ(d.BRI, 222.5);
    EXPECT_EQ(d.FIdentifier, "P2024");
    EXPECT_EQ(d.PjTyp, 'K');
    EXPECT_TRUE(d.bUseAliasList);
    EXPECT_EQ(d.UseLongKT(), 2);
    // The stored 9 is the highest value accepted here; the test of out-of-range bytes shows 10
    // falling back to ciNone.
    EXPECT_EQ(d.CadInterface, TCADInterface::ciCastoraM3);
    EXPECT_EQ(d.REBVersion, -5);
    EXPECT_TRUE(d.Ausgelagert && d.ReadOnly && d.REBAutoIstGleich);
    EXPECT_EQ(d.CadVersion, TCadVersion::cvHalder12);
    EXPECT_EQ(d.GBBVersion, 7);
    EXPECT_EQ(d.KurzerProjectAbsender, "Absender");
    EXPECT_FALSE(d.RundenWaehrung);
    EXPECT_TRUE(d.PrintOptionPB.FormulardatenDrucken && d.PrintOptionPB.TmVarAnsaetzeDrucken);
    EXPECT_FALSE(d.PrintOptionPB.BaubeschreibungenDrucken);
    EXPECT_EQ(d.PrintOptionPB.CalcBeforePrint, defaults->PrintOptionPB.CalcBeforePrint);
    EXPECT_TRUE(d.PrintOptionKE.NurBTsMitTMsDrucken && d.PrintOptionKE.TmVarAnsaetzeDrucken);
    EXPECT_FALSE(d.PrintOptionKE.BtTlDrucken);
    EXPECT_EQ(d.PrintOptionKE.CalcBeforePrint, defaults->PrintOptionKE.CalcBeforePrint);
    EXPECT_TRUE(d.FPrintOptionAV.Unterschriftdrucken && d.FPrintOptionAV.MatLohnDrucken &&
                d.FPrintOptionAV.OZvorHinweistexten);
    EXPECT_FALSE(d.FPrintOptionAV.LTextdrucken || d.FPrintOptionAV.VollstaendigeOZ);
    EXPECT_EQ(d.FPrintOptionAV.PersistentPrintedPreText, defaults->FPrintOptionAV.PersistentPrintedPreText);
    EXPECT_FALSE(d.Runden);
    EXPECT_TRUE(d.REBAdressenDrucken && d.WBbezeichnungDrucken);
    EXPECT_EQ(d.GAEBKonform, TGAEBFormat::gf90);
    // Not rounded when read (the ini keeps numbers rounded).
    EXPECT_EQ(d.Mwst(), fromIni ? ModulRoundFloat(7.00000000000001, 1e-13) : 7.00000000000001);
    EXPECT_EQ(d.Baukostenindex, ModulRoundFloat(kUnrounded, 1e-13));
    // Proves that the fixture value really changes when rounded; without this the check above
    // would also pass for a reader that does not round.
    EXPECT_NE(d.Baukostenindex, kUnrounded);
    EXPECT_EQ(d.Version, 42);
    EXPECT_TRUE(d.OeNormKonform && d.MultiUserAccess);
    EXPECT_EQ(d.Waehrung, "CHF");
    EXPECT_EQ(d.ID, 4711);
    EXPECT_EQ(d.ProjectDruckLogo, 3);
    // The extension record.
    EXPECT_EQ(d.WaehrungsGenauigkeit, 3);
    EXPECT_EQ(d.Lage.Grundbuch, "Grundbuch");
    EXPECT_EQ(d.Lage.Band, -2);
    EXPECT_EQ(d.Lage.Blatt + d.Lage.LNr + d.Lage.Flur, 7 + 8 + 9);
    EXPECT_EQ(d.Lage.FlurStueck, "Flurst");
    EXPECT_EQ(d.Lage.Bezeichnung, "Lage");
    EXPECT_EQ(d.Lage.Flaeche, ModulRoundFloat(kUnrounded, 1e-13));
    EXPECT_EQ(d.LktFormat, "99.99");
    EXPECT_EQ(d.BTFormat, "9.9");
    EXPECT_EQ(d.OZFormat(), "11.22.3333");
    EXPECT_TRUE(d.goREB && d.useKatCode && d.useKatOZ() && d.AutoCalc);
    EXPECT_EQ(d.StammProjektDirectory, root + "Stamm/");
    EXPECT_EQ(d.KatalogDirectory, root + "Kat/");
    EXPECT_TRUE(d.TovanMengenRunden && d.AlleCadVariableEinsetzen && d.NurProjektVariable && d.AdvancedCalculation);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(d.LktSchrittweiteGT[i], -1 - i);
        EXPECT_EQ(d.OZSchrittweiteGT[i], 300 + i);
        // The stored bytes run from 0 to 180, so a reader that turned them into true and false
        // would fail from i = 1 on.
        EXPECT_EQ(d.LktAutoNumGT[i], i * 20);
    }
    EXPECT_EQ(d.Sprache, 7);
    EXPECT_EQ(d.GBBDeckungsbeitragProz, 12.5);
    EXPECT_EQ(d.IdWaehrung(), 44);
    EXPECT_EQ(d.Baustelle + d.Statiker + d.Fachingenieur + d.Phasenbezeichnung, "BaustelleStatikerFachPhase");
    EXPECT_EQ(d.SecondSprache, 3);
    // Listed in the order the record stores them, so that the index joins amount, stored number
    // and expected number: index 2 is LVAktuell with 20.0, stored 887 and kept 32766.
    const TWaeBetrag* amounts[] = {&d.LktGesamt,    &d.BTGesamt,       &d.LVAktuell,     &d.LvBudget,
                                   &d.LvSchaetzSum, &d.LVVergabeSum,   &d.LVNachtragsSum, &d.LVZahlungsSum,
                                   &d.LVPrognose,   &d.LVGepruefteSum, &d.LVAbgerechnet, &d.LVAngebotsSum};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(amounts[i]->Betrag, 10.0 * i) << i;
        EXPECT_EQ(amounts[i]->IdWaehrung, kCurrencyKept[i]) << "stored id " << kCurrencyIds[i];
    }
    EXPECT_EQ(d.LktGTFormularAuto[0], 3);
    EXPECT_TRUE(d.QuickCalc);
    EXPECT_EQ(d.LastProgramVersion, RunningProductVersion());
}

TEST_F(LegacyFiles, FullRecordsConvertAndReadBackFromTheIni)
{
    WriteFileBytes(folder + "OBJEKT.DAT", MainFixture());
    WriteFileBytes(folder + "OBJEKTEX.DAT", ExtFixture(root));
    // The ini keeps only folders that exist.
    std::filesystem::create_directories(root + "Stamm");
    std::filesystem::create_directories(root + "Kat");
    {
        auto d = Settings(folder, false);
        // Checks the object that did the converting, so these values come from the records and not
        // from a reread of the ini.
        ExpectFixture(*d, root);
    }
    ASSERT_TRUE(Exists("ObjectData.Ini"));
    ASSERT_FALSE(Exists("OBJEKT.DAT"));
    // A second object reads the same values from the ini alone.
    std::filesystem::remove(folder + "OBJEKTEX.DAT");
    std::filesystem::remove(folder + "OBJEKT.bak");
    auto again = Settings(folder, true);
    // The last argument changes a single expectation: Mwst comes back rounded at 1e-13, because it
    // has now passed through the ini.
    ExpectFixture(*again, root, true);
}

TEST_F(LegacyFiles, MainRecordFieldsCountByTheBytesThereWere)
{
    const std::string full = MainFixture();
    // The three flags say which part of the record is expected to count: head for the first texts
    // and Brutto, body for what follows up to the ID, logo for the last number.
    struct Case {
        size_t size;
        bool head, body, logo;
    };
    // The sizes lie on both sides of the limits 184, 704 and 708. At 703 bytes the project number
    // at 208 is completely in the file and still does not count, since the body is taken as a
    // whole or not at all.
    for (const Case c : {Case{0, false, false, false}, Case{183, false, false, false}, Case{184, true, false, false},
                         Case{200, true, false, false}, Case{703, true, false, false}, Case{704, true, true, false},
                         Case{708, true, true, true}, Case{900, true, true, true}}) {
        // Sizes above 708 are reached by padding: for 900 the whole record is followed by 192
        // filler bytes, which must not disturb the reading.
        WriteFileBytes(folder + "OBJEKT.DAT", full.substr(0, c.size) + std::string(c.size > 708 ? c.size - 708 : 0, 'x'));
        // Opened read-only so that no case leaves an ini or a backup that the next one would find.
        auto d = Settings(folder, true);
        SCOPED_TRACE(c.size);
        EXPECT_EQ(d->Description == "Neubau S\xC3\xBC" "d", c.head);
        EXPECT_EQ(d->Brutto, c.head);
        EXPECT_EQ(d->FIdentifier == "P2024", c.body);
        EXPECT_EQ(d->Waehrung, c.body ? "CHF" : "EUR");
        EXPECT_EQ(d->ID == 4711, c.body);
        EXPECT_EQ(d->ProjectDruckLogo, c.logo ? 3 : 0);
        EXPECT_TRUE(Exists("OBJEKT.DAT")) << "a read-only object renames nothing";
        EXPECT_FALSE(Exists("ObjectData.Ini"));
    }
}

TEST_F(LegacyFiles, ExtensionRecordOnlyAtItsExactSize)
{
    const std::string ext = ExtFixture(root);
    for (const size_t size : {size_t{1597}, size_t{1598}, size_t{1599}}) {
        WriteFileBytes(folder + "OBJEKT.DAT", MainFixture());
        // Gives a record one byte short, an exact one and one with a byte too many.
        WriteFileBytes(folder + "OBJEKTEX.DAT", size <= ext.size() ? ext.substr(0, size) : ext + "x");
        auto d = Settings(folder, true);
        EXPECT_EQ(d->WaehrungsGenauigkeit, size == 1598 ? 3 : 2) << size;
        // Without a valid extension record the value of the main record stays, 100.25; with one it
        // is overwritten by 111.5.
        EXPECT_EQ(d->BGF, size == 1598 ? 111.5 : 100.25) << size;
    }
}

TEST_F(LegacyFiles, OutOfRangeBytesAndBrokenValuesKeepTheDefaults)
{
    struct Case {
        uint8_t cad, version;
        TCADInterface cadExpected;
        TCadVersion versionExpected;
    };
    // The two bytes have different rules beyond their range: a CAD interface of 10 becomes ciNone,
    // while a version of 12 is still cvNewer, just like 11.
    for (const Case c : {Case{9, 11, TCADInterface::ciCastoraM3, TCadVersion::cvNewer},
                         Case{10, 12, TCADInterface::ciNone, TCadVersion::cvNewer},
                         Case{0, 0, TCADInterface::ciNone, TCadVersion::cvNone}}) {
        RecordWriter r(kOldObjektSize);
        r.bytes = MainFixture();
        r.Byte(233, c.cad).Byte(238, c.version);
        WriteFileBytes(folder + "OBJEKT.DAT", r.bytes);
        auto d = Settings(folder, true);
        EXPECT_EQ(d->CadInterface, c.cadExpected) << int(c.cad);
        EXPECT_EQ(d->CadVersion, c.versionExpected) << int(c.version);
    }
    // Every byte 0xFF: each length byte claims 255, each double is a NaN, the character a
    // non-character; then an infinity and a lone surrogate.
    WriteFileBytes(folder + "OBJEKT.DAT", std::string(kOldObjektSize, '\xFF'));
    WriteFileBytes(folder + "OBJEKTEX.DAT", std::string(kOldObjektExSize, '\xFF'));
    {
        auto d = Settings(folder, true);
        // The claimed length of 255 is cut to the room of the field. The description starts at 7
        // and the next field at 67, which leaves 59 characters after the length byte; the other
        // lengths follow in the same way, such as 20 for the number between 208 and 229.
        EXPECT_EQ(d->Description, Cp1252ToUtf8(std::string(59, '\xFF')));
        EXPECT_EQ(d->FIdentifier, Cp1252ToUtf8(std::string(20, '\xFF')));
        EXPECT_EQ(d->Waehrung, Cp1252ToUtf8(std::string(13, '\xFF')));
        EXPECT_EQ(d->LastProgramVersion, Cp1252ToUtf8(std::string(12, '\xFF')));
        EXPECT_EQ(d->Lage.Grundbuch.size(), Cp1252ToUtf8(std::string(80, '\xFF')).size());
        EXPECT_EQ(d->PjTyp, 'P');
        EXPECT_EQ(d->Mwst(), 19.0);
        EXPECT_EQ(d->BGF, 0.0);
        EXPECT_EQ(d->Lage.Flaeche, 0.0);
        EXPECT_EQ(d->LktGesamt.Betrag, 0.0);
        // Two bytes of 0xFF read as -1, which the currency rule turns into 32766.
        EXPECT_EQ(d->LktGesamt.IdWaehrung, 32766);
        EXPECT_EQ(d->CadInterface, TCADInterface::ciNone);
        // This field has no range check, so the raw byte comes through.
        EXPECT_EQ(d->LktAutoNumGT[0], 255);
    }
    // The converted file reads back.
    Settings(folder, false);
    std::filesystem::remove(folder + "OBJEKT.bak");
    std::filesystem::remove(folder + "OBJEKTEX.DAT");
    EXPECT_TRUE(Settings(folder, true)->LastResult());
    // Removes the converted result, so that the values below can come only from the new main
    // record or the defaults. The extension record is gone too, otherwise it could supply BGF.
    std::filesystem::remove(folder + "ObjectData.Ini");
    RecordWriter r(kOldObjektSize);
    r.bytes = MainFixture();
    // Neither infinity may reach the settings: Mwst falls back to 19 and BGF to 0, as with the NaN
    // values above.
    r.Put(624, std::numeric_limits<double>::infinity()).Put(192, -std::numeric_limits<double>::infinity());
    r.Put<uint16_t>(229, 0xD800);
    WriteFileBytes(folder + "OBJEKT.DAT", r.bytes);
    auto d = Settings(folder, true);
    EXPECT_EQ(d->Mwst(), 19.0);
    EXPECT_EQ(d->BGF, 0.0);
    EXPECT_EQ(d->PjTyp, 'P');
}

TEST_F(LegacyFiles, ConversionRenamesAndTheBackupStep)
{
    WriteFileBytes(folder + "objekt.dat", MainFixture());
    WriteFileBytes(folder + "objektex.dat", ExtFixture(root));
    WriteFileBytes(folder + "objekttxt.dat", "Leiter\r\nZeile 1\r\nZeile 2\r\n");
    // One load of the settings converts: the ini is written, the main file becomes the backup,
    // the extension file stays.
    Settings(folder, false);
    // The backup is spelled in capitals although the legacy file was not. The text file is
    // untouched, because the settings object converts only its own records.
    EXPECT_EQ(Names(), (std::vector<std::string>{"OBJEKT.bak", "ObjectData.Ini", "objektex.dat", "objekttxt.dat"}));
    // A project sets its folder (a load) and loads: the second load finds the backup belonging to
    // the new ini and puts it aside; the texts convert beside the settings.
    {
        TProjectManagerImpl m;
        TProjectInfoImpl* p = m.GetProject(folder);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ProjectData().FIdentifier, "P2024");
        EXPECT_EQ(p->ProjectText().ProjektLeiter, "Leiter");
        EXPECT_EQ(p->ProjectText().Beschreibung, (std::vector<std::string>{"Zeile 1", "Zeile 2"}));
    }
    // A missing key becomes an empty text here and so fails the comparison instead of throwing.
    EXPECT_EQ(ProfileReadString(Ini(), "Common", "Object").value_or(""), "P2024");
    EXPECT_EQ(ProfileReadString(Ini(), "Common", "Leader").value_or(""), "Leiter");
    EXPECT_EQ(Names(), (std::vector<std::string>{"OBJEKT.~dat", "OBJEKTTXT.bak", "ObjectData.Ini", "objektex.dat"}));

    // A backup of another project is put back and converted in the same load.
    RecordWriter other(kOldObjektSize);
    other.bytes = MainFixture("X99");
    // "Restored" is two characters shorter than the text it replaces; the new length byte hides
    // the rest, so the description must read back as exactly this word.
    other.Text(7, "Restored");
    WriteFileBytes(folder + "objekt.bak", other.bytes);
    {
        TProjectManagerImpl m;
        TProjectInfoImpl* p = m.GetProject(folder);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ProjectData().FIdentifier, "X99");
        EXPECT_EQ(p->ProjectData().Description, "Restored");
    }
    EXPECT_EQ(ProfileReadString(Ini(), "Common", "Object").value_or(""), "X99");
    EXPECT_TRUE(Exists("OBJEKT.~dat"));
    EXPECT_FALSE(Exists("OBJEKT.DAT") || Exists("OBJEKT.bak"));

    // Numbers that are not plain letters and digits always belong; so do empty ones.
    for (const std::string number : {"X-1", "", "X 99"}) {
        // Removed in each round so that the check below proves this load put the backup aside, and
        // not an earlier one.
        std::filesystem::remove(folder + "OBJEKT.~dat");
        WriteFileBytes(folder + "OBJEKT.bak", MainFixture(number));
        auto d = Settings(folder, false);
        // The number still comes from the ini: a backup that belongs to it is moved away without
        // being read into the settings.
        EXPECT_EQ(d->FIdentifier, "X99") << number;
        EXPECT_TRUE(Exists("OBJEKT.~dat")) << number;
        EXPECT_FALSE(Exists("OBJEKT.bak")) << number;
    }
    // A length byte beyond the field's 20 characters: not a plain number, so it belongs.
    {
        RecordWriter r(kOldObjektSize);
        r.bytes = MainFixture("Q1");
        // Overwrites only the length byte. With its proper length Q1 would be a plain number other
        // than X99, and the backup would be restored instead of put aside.
        r.Byte(208, 255);
        WriteFileBytes(folder + "OBJEKT.bak", r.bytes);
        std::filesystem::remove(folder + "OBJEKT.~dat");
        EXPECT_EQ(Settings(folder, false)->FIdentifier, "X99");
        EXPECT_TRUE(Exists("OBJEKT.~dat"));
    }
    // A plain number that equals the ini's but for letter case belongs too; one with a letter
    // of the code page beyond ASCII is plain and differs.
    WriteFileBytes(folder + "OBJEKT.bak", MainFixture("x99"));
    std::filesystem::remove(folder + "OBJEKT.~dat");
    EXPECT_EQ(Settings(folder, false)->FIdentifier, "X99");
    EXPECT_TRUE(Exists("OBJEKT.~dat"));
    WriteFileBytes(folder + "OBJEKT.bak", MainFixture("X\xC3\x9F" "99"));
    // The backup differs from the ini and is restored, so the ini now carries this number. The
    // next two lines restore X99 in the same way, since the steps after them compare with it
    // again.
    EXPECT_EQ(Settings(folder, false)->FIdentifier, "X\xC3\x9F" "99");
    WriteFileBytes(folder + "OBJEKT.bak", MainFixture("X99"));
    EXPECT_EQ(Settings(folder, false)->FIdentifier, "X99");

    // A folder where the backup is to go: the rename fails and says so.
    std::filesystem::remove(folder + "OBJEKT.~dat");
    std::filesystem::create_directory(folder + "OBJEKT.~dat");
    WriteFileBytes(folder + "OBJEKT.bak", MainFixture("X99"));
    // Drops the output of the earlier loads, so that a match below must come from this one.
    debug.Clear();
    Settings(folder, false);
    const std::string expected = "The settings backup could not be renamed.\r\n" + folder + "OBJEKT.bak could not be renamed to " +
                                 folder + "OBJEKT.~dat.";
    bool found = false;
    for (const std::string& line : debug.Lines()) found = found || line.find(expected) != std::string::npos;
    EXPECT_TRUE(found);
    // After the failed rename the backup is still in its place, and the last step of this test
    // opens that very file.
    EXPECT_TRUE(Exists("OBJEKT.bak"));

    // A backup that cannot be opened ends the load with the error.
    TKwFileStream holder(folder + "OBJEKT.bak", FileAccess::Read, FileShare::None, FileDisposition::OpenExisting);
    // The holder shares nothing and lives to the end of the test, so the load cannot open the
    // backup. The exception leaves through SetPath inside the helper.
    EXPECT_THROW(Settings(folder, false), std::exception);
}

TEST_F(LegacyFiles, ReadOnlyObjectReadsButLeavesTheFiles)
{
    WriteFileBytes(folder + "OBJEKT.DAT", MainFixture());
    auto d = Settings(folder, true);
    EXPECT_EQ(d->FIdentifier, "P2024");
    // The single name proves both halves: no ini was written and the legacy file was not renamed.
    EXPECT_EQ(Names(), std::vector<std::string>{"OBJEKT.DAT"});
}

TEST(Cp1252LetterOrDigit, Table)
{
    for (const unsigned char c : {0x30, 0x39, 0x61, 0x5A, 0xC0, 0xDE, 0xDF, 0xE0, 0xFF, 0x8A, 0x9F, 0xAA, 0xB5, 0xBA, 0x83})
        EXPECT_TRUE(IsAnsiLetterOrDigit(c)) << int(c);
    // 0xD7 and 0xF7 lie between accepted values, so one range from 0xC0 to 0xFF would not pass
    // this table.
    for (const unsigned char c : {0x2D, 0x20, 0x2F, 0x5F, 0x00, 0xD7, 0xF7, 0x80, 0xA0, 0xB2, 0xBC})
        EXPECT_FALSE(IsAnsiLetterOrDigit(c)) << int(c);
}

// Runs each seed file through the reader of a legacy folder. There is nothing to compare; the test
// passes when no input crashes or throws.
TEST(LegacyFuzzSeeds, ReplayWithoutAFault)
{
    TempInstallation installation;
    for (const auto& e : std::filesystem::directory_iterator(KW_LEGACY_CORPUS)) {
        const std::string bytes = ReadFileBytes(e.path().string());
        FuzzLegacyFolder(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

// ---- workstation and user names -------------------------------------------------------------

class NetNames : public ObjectDataTest {
protected:
    // Moves the module path into a folder of its own, where a test can place a TSInfo.ini; the
    // library file itself is not created. The names are process-wide, so those left by an earlier
    // test are forgotten last.
    NetNames()
    {
        libraryFolder = root + "lib/";
        std::filesystem::create_directories(libraryFolder);
        SetOwnModulePath(libraryFolder + "libNorvane_X.so");
        NetzFinalization();
    }
    // Undoes the process-wide settings made here, but not the user and computer names: a test that
    // changes those puts them back itself.
    ~NetNames() override
    {
        NetzFinalization();
        SetOwnModulePath("");
        SetRemoteSessionClientName("");
    }
    std::string libraryFolder;
};

TEST_F(NetNames, Table)
{
    // tsInfo says where the file is placed: "lib" for the library's folder, "prog" for the program
    // folder, empty for nowhere. The last three texts are the expected names.
    struct Case {
        const char* what;
        std::string user, client, tsInfo, section;
        std::string machine, netUser, clientKept;
    };
    const std::string longUser(80, 'u');
    const std::string longClient(300, 'c');
    // A remote session is recognised by a client name or by a TSInfo.ini that is found, and the
    // machine name is then "##" followed by the user. A user name of 80 characters counts as none,
    // which leaves just "##".
    const Case cases[] = {
        {"local", "tester", "", "", "", "WS1", "tester", ""},
        {"remote", "tester", "CLIENT7", "", "", "##tester", "tester", "CLIENT7"},
        {"TSInfo.ini forces remote", "tester", "", "lib", "", "##tester", "tester", ""},
        {"TSInfo.ini of the section's program folder", "tester", "", "prog", "Prog", "##tester", "tester", ""},
        {"TSInfo.ini of another folder", "tester", "", "prog", "", "WS1", "tester", ""},
        {"no user in a remote session", longUser, "C", "", "", "##", "", "C"},
        {"79 characters are a name", longUser.substr(1), "", "", "", "WS1", longUser.substr(1), ""},
        {"a long client name is cut", "tester", longClient, "", "", "##tester", "tester", longClient.substr(0, 255)},
    };
    const std::string prog = root + "prog/";
    std::filesystem::create_directories(prog);
    // Adds a section whose ExeName lies in the program folder. Passing that section's name makes
    // its TSInfo.ini count; with an empty section the same file is ignored and the machine stays
    // WS1.
    WriteFileBytes(installation.ProductIni(), ReadFileBytes(installation.ProductIni()) + "\r\n[Prog]\r\nExeName=" +
                                                  prog + "program\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Names already determined would be kept, so without this each case would see those of the
        // first.
        NetzFinalization();
        SetUserName(c.user);
        SetRemoteSessionClientName(c.client);
        std::filesystem::remove(libraryFolder + "TSInfo.ini");
        std::filesystem::remove(prog + "TSInfo.ini");
        if (!c.tsInfo.empty())
            WriteFileBytes((c.tsInfo == "lib" ? libraryFolder : prog) + "TSInfo.ini",
                           "[SYSTEM]\r\nTerminalServices=1\r\n");
        netz::InitNetNames(c.section);
        EXPECT_EQ(netz::GetMachineName(), c.machine);
        EXPECT_EQ(netz::GetNetUserName(), c.netUser);
        EXPECT_EQ(netz::RemoteClientName(), c.clientKept);
    }
    SetUserName("tester");
}

TEST_F(NetNames, NamesFromTheSystemPassTheCodePageUnderNorvane)
{
    for (const BuildProfile* profile : {&kProfileNorvaneX, &kProfileNorvane}) {
        SCOPED_TRACE(profile->Name);
        ScopedBuildProfile scoped(*profile);
        NetzFinalization();
        SetUserName("\xC5\x81ukasz");             // Łukasz
        SetComputerName("Wroc\xC5\x82" "aw");     // Wrocław
        netz::InitNetNames("");
        // Under a profile with ansiTexts the names pass through the code page, which has no place
        // for the Polish letter: its two UTF-8 bytes become one question mark. Other profiles keep
        // the name unchanged.
        const bool ansi = profile->ansiTexts;
        EXPECT_EQ(netz::GetNetUserName(), ansi ? "?ukasz" : "\xC5\x81ukasz");
        EXPECT_EQ(netz::GetMachineName(), ansi ? "Wroc?aw" : "Wroc\xC5\x82" "aw");
    }
    NetzFinalization();
    SetUserName("tester");
    SetComputerName("WS1");
}

TEST_F(NetNames, DeterminedOnceAndServedToTheFoundation)
{
    ASSERT_TRUE(NetzInitialization());
    SetComputerName("OTHER");
    SetRemoteSessionClientName("CLIENT");
    // The names exist since the initialization, so this call changes nothing, although the
    // computer name and the session have changed meanwhile.
    netz::InitNetNames("");
    EXPECT_EQ(netz::GetMachineName(), "WS1");
    ASSERT_TRUE(ObjectDataInitialization());
    std::string machine, user, result;
    kw::GetMachineName(machine);
    kw::ReadNetUserName(user, result);
    // The names are fetched while the object data module is initialized and compared only after it
    // is shut down again.
    ObjectDataFinalization();
    EXPECT_EQ(machine, "WS1");
    EXPECT_EQ(user, "tester");
    EXPECT_EQ(result, "tester");
    // A user name that could not be read is read again while it is empty.
    NetzFinalization();
    SetUserName(std::string(80, 'u'));
    netz::InitNetNames("");
    EXPECT_EQ(netz::GetNetUserName(), "");
    SetUserName("tester");
    EXPECT_EQ(netz::GetNetUserName(), "tester");
    // Only the user name is read again. The machine name was put together while the user was still
    // empty and keeps that form until the names are forgotten.
    EXPECT_EQ(netz::GetMachineName(), "##");
    // Shut-down forgets the names: the next start-up determines them again.
    NetzFinalization();
    ASSERT_TRUE(NetzInitialization());
    // The client name set earlier is still in force, so the new start counts as remote and builds
    // the name from the user who can now be read.
    EXPECT_EQ(netz::GetMachineName(), "##tester");
    SetComputerName("WS1");
}

}  // namespace
}  // namespace kwtest
