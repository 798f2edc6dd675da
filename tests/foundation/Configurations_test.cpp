// The three settings objects through real files: round trips, the text and legacy forms, the
// write rules, stored secrets, the file cache and the load and save protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "ConfigLegacyRecords.h"
#include "FixedNames.h"
#include "ConfigTestSupport.h"
#include "KWdebug.h"
#include "KwPtrns.h"
#include "Modules.h"
#include "QUtils_Guid.h"
#include "QUtils_Modul.h"

using namespace kw;
using namespace kwtest;
namespace fs = std::filesystem;

namespace {

// Takes the system, user and machine settings through full round trips in a temporary
// installation. A typical test sets fields or writes ini text, saves, calls ResetProcessState and
// loads again, so that the compared values have come through the file and not from memory. LoadSys
// goes through a file and Load, while LoadBytes hands bytes to LoadFromStream, where the content
// decides between a legacy record and ini text. Within a test the objects behind Sys(), User() and
// Machine() keep their values from step to step, so the order of loads, SetDefaults and checks
// matters.
class Configurations : public ConfigTest {
protected:
    // The files as they are found (a fresh save writes the ".INI" form).
    std::string SysIni() { return ResolveFixedName(inst.Path("SYS"), "Q_System.ini"); }
    // The name is looked up again at every call, so the path fits whichever spelling is in the
    // folder at that moment, also after a save or a removal in the middle of a test.
    std::string UserIni() { return ResolveFixedName(inst.Path("USER/Standard User"), "Q_User.ini"); }
    // Loads the system settings from a text written as Q_System.ini.
    TSysConfig& LoadSys(const std::string& text) {
        WriteIni(SysIni(), text);
        // Defaults come before the load, so a key missing from the text is checked against its
        // default and not against what the previous text of the same test left behind.
        Sys().SetDefaults();
        Sys().Load(TDirectoryKind::dkSys);
        return Sys();
    }
    // Goes past the file and the Load protocol, which makes it the way in for binary records and
    // for texts meant for another kind of settings object.
    template <class C>
    static void LoadBytes(C& config, const std::string& bytes) {
        std::istringstream stream(bytes);
        config.LoadFromStream(stream);
    }
};

TEST_F(Configurations, SystemSettingsSurviveSaveAndANewProcessWithAForeignKeyKept) {
    // The file exists before the first save, with a section the settings do not know. This gives
    // the save both a name to reuse and a foreign key it must carry over.
    WriteIni(SysIni(), "[Foreign]\r\nKeep=me\r\n");
    Sys().Load(TDirectoryKind::dkSys);
    Sys().RoundInput = true;
    Sys().EHelpFavoriteCount = 9;
    Sys().REBVersion = -2;
    Sys().AutoSaveIntervallLvPos = 200;
    Sys().EuroFaktor = 2.5;
    Sys().OZFormat = "A\xC3\xA4-B";
    Sys().ExcelRevisionColor = 0x123456;
    Sys().ExcelBidderColorOdd = 0x0000FF;
    Sys().TraceCategories = {TTraceCategory::tcDBRead, TTraceCategory::tcActions};
    // One element of the array is changed. Its neighbour, index 4, must come back with the default
    // 10, which shows that elements are not shifted by storing and reading.
    Sys().OZSchrittweiteGT[3] = 7;
    Sys().KatOZAutoNumGT[9] = false;
    Sys().LktGTFormular[1] = "F2";
    // The empty middle element must keep its place: if it were dropped, "c" would come back at
    // index 1.
    Sys().Urtextpasswort = {"a", "", "c"};
    Sys().SetCADProgID("Cad.App");
    Sys().SetCADInterface(TCADInterface::ciHalder);
    Sys().KWCadLktImpUseStructDef = 2;
    // Written as it stands, the line feed would end the ini line early, and the quote and
    // backslash could be taken for syntax. Equality after the reload shows that the stored form
    // carries all three.
    Sys().UserAdminPW = "ad\"min\\\n";
    Sys().Save(TDirectoryKind::dkSys);
    // One file: the saved form reuses the existing name.
    EXPECT_EQ(Names(inst.Path("SYS")), std::vector<std::string>{"Q_System.ini"});
    EXPECT_NE(ReadIni(SysIni()).find("Keep=me"), std::string::npos);

    ResetProcessState();
    Sys().Load(TDirectoryKind::dkSys);
    EXPECT_TRUE(Sys().RoundInput);
    EXPECT_EQ(Sys().EHelpFavoriteCount, 9);
    EXPECT_EQ(Sys().REBVersion, -2);
    EXPECT_EQ(Sys().AutoSaveIntervallLvPos, 200);
    EXPECT_DOUBLE_EQ(Sys().EuroFaktor, 2.5);
    EXPECT_EQ(Sys().OZFormat, "A\xC3\xA4-B");
    EXPECT_EQ(Sys().ExcelRevisionColor, 0x123456);
    EXPECT_EQ(Sys().ExcelBidderColorOdd, 0x0000FF);
    EXPECT_EQ(Sys().TraceCategories, (TTraceCategories{TTraceCategory::tcDBRead, TTraceCategory::tcActions}));
    EXPECT_EQ(Sys().OZSchrittweiteGT[3], 7);
    EXPECT_EQ(Sys().OZSchrittweiteGT[4], 10);
    EXPECT_FALSE(Sys().KatOZAutoNumGT[9]);
    EXPECT_EQ(Sys().LktGTFormular[1], "F2");
    EXPECT_EQ(Sys().Urtextpasswort, (std::array<std::string, 3>{"a", "", "c"}));
    EXPECT_EQ(Sys().CADProgID(), "Cad.App");
    EXPECT_EQ(Sys().CADInterface(), TCADInterface::ciHalder);
    EXPECT_EQ(Sys().KWCadLktImpUseStructDef, 2);
    EXPECT_EQ(Sys().UserAdminPW, "ad\"min\\\n");
}

TEST_F(Configurations, FreshInstallationSavesTheUpperCaseNameAndLoadsItBack) {
    Sys().Language = 44;
    // Nothing was written to SYS beforehand, so there is no existing spelling to reuse and the
    // save picks the name itself.
    Sys().Save(TDirectoryKind::dkALL);
    EXPECT_EQ(Names(inst.Path("SYS")), std::vector<std::string>{"Q_System.INI"});
    ResetProcessState();
    Sys().Load(TDirectoryKind::dkALL);
    EXPECT_EQ(Sys().Language, 44);
}

TEST_F(Configurations, UserAndMachineSettingsSurviveSaveAndANewProcess) {
    User().Favorites = "fav";
    User().AllCAD = u'Z';
    User().NavWidth2 = 120;
    User().SaveDesktops = true;
    User().ShowCharOptions.Exclude(TShowCharOption::scoShowTab);
    User().Main_WPX = 33;
    User().BarFile = "bars.xml";
    User().LvChecks.Exclude(TLvCheckKind::ckWrongBoQBkdn);
    User().SetLvCheckActive(1, false);
    User().OrvelleUser = "u";
    User().OrvellePassword = "p";
    User().UserPreferedTextSize = 14;
    Machine().SetLastProjekt(1, inst.Root().file("proj2"));
    Machine().SetObjektDirectory(inst.Root().file("current") + "/");
    // Drops messages from the setup, so the comparison below sees exactly those of the save.
    ui.Clear();
    User().Save(TDirectoryKind::dkUser);
    EXPECT_EQ(ui.FormMessages(), std::vector<uint32_t>{3061});
    Machine().Save(TDirectoryKind::dkALL);
    // Read after both saves, because the project list set on the machine object is looked for in
    // the user's file. Its keys count from 1: index 1 is stored as LastProjekt2, and the empty
    // index 0 leaves no LastProjekt1.
    const std::string userText = ReadIni(UserIni());
    EXPECT_NE(userText.find("[ModulOptions10]"), std::string::npos);
    EXPECT_NE(userText.find("BarFile_10=bars.xml"), std::string::npos);
    // The text size is not stored, so the 14 set above is gone after the reload and the default 10
    // is back.
    EXPECT_EQ(userText.find("UserPreferedTextSize"), std::string::npos);
    EXPECT_EQ(userText.find("LastProjekt1="), std::string::npos);  // empty: deleted
    EXPECT_NE(userText.find("LastProjekt2="), std::string::npos);

    ResetProcessState();
    Machine().Load(TDirectoryKind::dkALL);
    User().Load(TDirectoryKind::dkUser);
    EXPECT_EQ(User().Favorites, "fav");
    EXPECT_EQ(User().AllCAD, u'Z');
    EXPECT_EQ(User().NavWidth2, 120);
    EXPECT_TRUE(User().SaveDesktops);
    EXPECT_FALSE(User().ShowCharOptions.Contains(TShowCharOption::scoShowTab));
    EXPECT_TRUE(User().ShowCharOptions.Contains(TShowCharOption::scoShowCRLF));
    EXPECT_EQ(User().Main_WPX, 33);
    EXPECT_EQ(User().Main_WPW, 1024);
    EXPECT_EQ(User().BarFile, "bars.xml");
    // The check missing from the stored list starts known and switched on again.
    EXPECT_TRUE(User().LvChecks.Contains(TLvCheckKind::ckWrongBoQBkdn));
    EXPECT_TRUE(User().GetLvCheckActive(46));
    // Check 1 was still in the stored list of known checks when it was switched off, so unlike the
    // missing one it keeps the user's choice.
    EXPECT_FALSE(User().GetLvCheckActive(1));
    EXPECT_EQ(User().OrvelleUser, "u");
    EXPECT_EQ(User().OrvellePassword, "p");
    EXPECT_EQ(User().UserPreferedTextSize, 10);
    EXPECT_EQ(Machine().GetLastProjekt(1), inst.Root().file("proj2"));
    EXPECT_EQ(Machine().ObjektDirectory(), inst.Root().file("current") + "/");
    EXPECT_EQ(Machine().MachineDirectory(), inst.Path("MACHINE/WS1/"));
}

TEST_F(Configurations, SystemTextLoadTable) {
    // The ConfigTyp line is what lets the keys below it be taken, so the texts of this test start
    // with it unless its absence or spelling is the case being tested.
    const std::string head = "[Globals]\r\nConfigTyp=Sys\r\n";
    // A key in another section is found; the first line wins; values stay untrimmed.
    TSysConfig& s = LoadSys(head + "[Strings]\r\nLanguage=31\r\nBTFormat= x \r\n[Flags]\r\nLanguage=32\r\n");
    EXPECT_EQ(s.Language, 31);
    EXPECT_EQ(s.BTFormat, " x ");
    // Only exactly "Sys" takes keys; post-processing runs either way.
    LoadSys("[Globals]\r\nConfigTyp=sys\r\n[Flags]\r\nLanguage=31\r\n[Strings]\r\nEuroWaeEinheit=DEM\r\n");
    EXPECT_EQ(Sys().Language, 49);
    // Lists are filled by position. "5,,7" gives 5, 0, 7: an empty number counts as 0 and not as
    // the default, while index 3, past the end of the list, keeps its default 10. Text lists keep
    // the empty element as an empty text. The passwords are split at "|", and the third, which is
    // not given, ends up empty.
    LoadSys(head + "[Structs]\r\nOZStepLengthGT=5,,7\r\nLktStepLengthGT=,3,\r\nLktGTFormular=a,,b\r\n"
                   "Urtextpasswort=a|b\r\n");
    EXPECT_EQ(Sys().OZSchrittweiteGT[0], 5);
    EXPECT_EQ(Sys().OZSchrittweiteGT[1], 0);
    EXPECT_EQ(Sys().OZSchrittweiteGT[2], 7);
    EXPECT_EQ(Sys().OZSchrittweiteGT[3], 10);
    EXPECT_EQ(Sys().LktSchrittweiteGT[0], 0);
    EXPECT_EQ(Sys().LktSchrittweiteGT[1], 3);
    EXPECT_EQ(Sys().LktSchrittweiteGT[2], 0);
    EXPECT_EQ(Sys().LktGTFormular[0], "a");
    EXPECT_EQ(Sys().LktGTFormular[1], "");
    EXPECT_EQ(Sys().LktGTFormular[2], "b");
    EXPECT_EQ(Sys().Urtextpasswort, (std::array<std::string, 3>{"a", "b", ""}));
    // The clock stands in 2024: a date passed takes the new rate, a future one keeps the old.
    LoadSys(head + "[Numerics]\r\nMwst=16\r\nMwstNeu=19.5\r\nMwstNeuDatum=20240101\r\n");
    EXPECT_DOUBLE_EQ(Sys().Mwst, 19.5);
    LoadSys(head + "[Numerics]\r\nMwst=16\r\nMwstNeu=19.5\r\nMwstNeuDatum=20991231\r\n");
    EXPECT_DOUBLE_EQ(Sys().Mwst, 16);
    // A bad double gives 0, not the default; byte keys keep the low 8 bits; "256" is False.
    LoadSys(head + "[Numerics]\r\nEuroFaktor=abc\r\n[Structs]\r\nCADInterface=258\r\n[Flags]\r\nRoundInput=256\r\n"
                   "OZAutoNum=256\r\n");
    EXPECT_EQ(Sys().EuroFaktor, 0);
    // 258 is 0x102, so its low byte is 2. In the same way 256 is 0x100 with a low byte of 0, which
    // is why both flags below are False although the number is not zero.
    EXPECT_EQ(Sys().CADInterfaceByte, 2);
    EXPECT_FALSE(Sys().RoundInput);
    EXPECT_FALSE(Sys().OZAutoNum);
    // Non-numbers keep the structure default; an unreadable colour keeps its default.
    LoadSys(head + "[KWCadOptions]\r\nKWCadLktImpUseStructDef=x\r\n[Strings]\r\nExcelBidderColorOdd=clNothing\r\n");
    EXPECT_EQ(Sys().KWCadLktImpUseStructDef, 1);
    EXPECT_EQ(Sys().ExcelBidderColorOdd, 0xDCDCDC);
    // DEM becomes EUR, UserInf and UserOrt merge into Absender, which the bidder company takes.
    LoadSys(head + "[Strings]\r\nEuroWaeEinheit=DEM\r\nUserInf=A\r\nUserOrt=B\r\n");
    EXPECT_EQ(Sys().EuroWaeEinheit, "EUR");
    EXPECT_EQ(Sys().Absender, "A, B");
    EXPECT_EQ(Sys().sBidCompany, "A, B");
    EXPECT_EQ(Sys().UserInf, "");
    EXPECT_EQ(Sys().UserOrt, "");
    // The old plain administrator key, and the installation's password when none is stored.
    LoadSys(head + "[Strings]\r\nUserAdminPW=old\r\n");
    EXPECT_EQ(Sys().UserAdminPW, "old");
    LoadSys(head);
    EXPECT_EQ(Sys().UserAdminPW, "fixture");
    // With no key in the text, both addresses fall back to their constants.
    EXPECT_EQ(Sys().sBidHost, kDefaultBidHost);
    EXPECT_EQ(Sys().OrvelleUrl, kDefaultOrvelleUrl);
}

TEST_F(Configurations, SystemWriteRules) {
    // Two keys that a save has to treat differently: the [SQL] user must outlive a save by a
    // normal user, and the news date must be removed from the file.
    WriteIni(SysIni(), "[SQL]\r\nUser=keep\r\n[Numerics]\r\nLastNewsCheckDate=5\r\n");
    Sys().User = "admin-user";
    Sys().Password = "s3cret";
    Sys().SetCADInterface(TCADInterface::ciIntern);
    Sys().IdGsOem = 77;
    Sys().UserPasswort = "x";
    ui.Clear();
    Sys().Save(TDirectoryKind::dkSys);
    EXPECT_EQ(ui.FormMessages(), std::vector<uint32_t>{3062});
    // Raw bytes, not ReadIni, since one of the checks below looks for a single CP1252 byte that
    // would be two bytes after conversion to UTF-8.
    std::string bytes = ReadFileBytes(SysIni());
    EXPECT_NE(bytes.find("User=keep"), std::string::npos);  // not an administrator: [SQL] untouched
    EXPECT_EQ(bytes.find("admin-user"), std::string::npos);
    EXPECT_EQ(bytes.find("LastNewsCheckDate"), std::string::npos);
    // With the interface set to ciIntern the CAD keys stay out of the file, although the stream
    // form further down does write the interface and the version.
    EXPECT_EQ(bytes.find("CADInterface"), std::string::npos);
    EXPECT_EQ(bytes.find("CADVersion"), std::string::npos);
    EXPECT_EQ(bytes.find("CADProgID"), std::string::npos);
    // The literal is in two pieces because a hex escape takes as many hex digits as follow: in one
    // piece the "d" would be read as part of the escape.
    EXPECT_NE(bytes.find("\xCE" "dGsOem=77"), std::string::npos);
    // The key is written, but without the "x" the field holds.
    EXPECT_NE(bytes.find("UserPasswort=\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[Globals]\r\nConfigTyp=Sys"), std::string::npos);

    // The same object is saved again, now as an administrator. This time the [SQL] user replaces
    // "keep", and the password is stored in a form that does not show its plain text.
    Info()->SetIsQAdmin(true);
    Sys().Save(TDirectoryKind::dkDefault);
    bytes = ReadIni(SysIni());
    EXPECT_NE(bytes.find("User=admin-user"), std::string::npos);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    ResetProcessState();
    // The user administrator flag is set before the load, after which the password hidden in the
    // file is back in its plain form.
    Info()->SetIsUserAdmin(true);
    Sys().Load(TDirectoryKind::dkSys);
    EXPECT_EQ(Sys().Password, "s3cret");
    EXPECT_EQ(Sys().IdGsOem, 77);

    std::ostringstream stream;
    Sys().SaveToStream(stream, "Sys");
    const std::string text = stream.str();
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test: the stream opens with [Flags].
    EXPECT_EQ(text.rfind("[Flags]\r\n", 0), 0u);
    EXPECT_NE(text.find("[SQL]\r\n"), std::string::npos);
    EXPECT_NE(text.find("CADInterface=0\r\nCADVersion=0\r\n"), std::string::npos);  // always in the stream
    // The equals sign after the last name ties the search to that exact ending, so a longer key
    // that begins the same way does not count as a hit.
    for (const char* absent : {"ContinueOnException", "AutoCloseTimeout", "OZStepLengthGT", "CADProgID", "MirtelEmail="})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    std::ostringstream none;
    // A system object asked for the "User" kind writes nothing at all, not even section headers.
    Sys().SaveToStream(none, "User");
    EXPECT_EQ(none.str(), "");
}

TEST_F(Configurations, LegacyGlobalsRecordByteByByte) {
    // The braces zero the record, so a field not set below is read as zero, an empty text or
    // False.
    LegacyGlobalsRecord r{};
    r.Absender = AnsiString("Firma \xE4");
    // Each text field is 11 bytes without a terminator. The arrays have a 12th place for the
    // literal's own zero, which the copy leaves out. Blanks on both sides, zero bytes and CP1252
    // letters are all present, and the expected texts are trimmed UTF-8.
    const char urtext[3][12] = {"  first    ", "second\0\0\0\0\0", "\xE9t\xE9        "};
    for (int i = 0; i < 3; ++i) std::memcpy(r.Urtextpasswort[i], urtext[i], 11);
    r.Mwst = 16.0;
    // Far too large to be kept: it is expected back as 0.
    r.Baukostenindex = 1e20;
    r.EuroFaktor = 0.0;
    r.CodeUmwandlung = true;
    r.EuroWaeEinheit = AnsiString("DEM");
    r.IdAdrAN = 0x01020304;
    r.OZFormat = AnsiString("11.22");
    r.useKatCode = true;
    r.UserAdminPW = AnsiString("pw");
    r.UseLongKT = 5;
    r.CADInterface = 3;
    r.goREB = false;
    std::string bytes(sizeof r, '\0');
    std::memcpy(bytes.data(), &r, sizeof r);
    // The size is part of the stored format, so a changed field or different packing must stop the
    // test here, before values are compared at wrong offsets.
    ASSERT_EQ(bytes.size(), 698u);
    // 0x04 is the lowest byte of 0x01020304, so the field starts at offset 171 with the low byte
    // first. An odd offset for a four-byte number is possible because the record has no padding
    // there.
    EXPECT_EQ(static_cast<uint8_t>(bytes[171]), 0x04);  // the unaligned Integer
    Sys().SetDefaults();
    LoadBytes(Sys(), bytes);
    EXPECT_EQ(Sys().Absender, "Firma \xC3\xA4");
    EXPECT_EQ(Sys().sBidCompany, "Firma \xC3\xA4");
    EXPECT_EQ(Sys().Urtextpasswort, (std::array<std::string, 3>{"first", "second", "\xC3\xA9t\xC3\xA9"}));
    EXPECT_DOUBLE_EQ(Sys().Mwst, 16.0);
    EXPECT_EQ(Sys().Baukostenindex, 0);
    EXPECT_EQ(Sys().EuroFaktor, 0);
    EXPECT_TRUE(Sys().CodeUmwandlung);
    EXPECT_EQ(Sys().EuroWaeEinheit, "EUR");
    EXPECT_EQ(Sys().IdAdrAN, 0x01020304);
    EXPECT_EQ(Sys().OZFormat, "11.22");
    EXPECT_TRUE(Sys().UseKatCode);
    // The record sets just useKatCode here, yet both options are expected to be on.
    EXPECT_TRUE(Sys().UseKatOZ);
    EXPECT_EQ(Sys().UserAdminPW, "pw");
    EXPECT_EQ(Sys().UseLongKT, 5);
    EXPECT_EQ(Sys().CADInterfaceByte, 3);
    EXPECT_FALSE(Sys().goREB);
    EXPECT_EQ(Sys().Language, 49);  // not in the record: default kept

    // 698 bytes holding a "[Globals]" line are ini text.
    std::string text = "[Globals]\r\nConfigTyp=Sys\r\n[Flags]\r\nLanguage=12\r\n";
    // Blanks fill the text up to exactly the size of the record, so the size alone cannot tell the
    // two forms apart and the content has to decide.
    text.resize(698, ' ');
    LoadBytes(Sys(), text);
    EXPECT_EQ(Sys().Language, 12);
}

TEST_F(Configurations, LegacyUserAndMachineRecordsByteByByte) {
    t_SyskonUser u{};
    // A single byte in the record, a UTF-16 character in the settings: 0x42 becomes "B".
    u.AllCAD = 0x42;
    u.WindowsKeys = 3;
    u.Objektvorgabe = AnsiString("TEMPLATE9");  // cut to 8
    u.Objektvorgabe.len_ = 200;                // a length byte beyond the maximum is clamped
    u.AnzeigeWaehrung = -5;
    u.cdrDatei = AnsiString("layout");
    u.BidPassword = AnsiString("bid");
    u.NoAufmassSperre = true;
    u.UIonEdit = 2;
    u.ShowInfoStatus = false;
    std::string userBytes(sizeof u, '\0');
    std::memcpy(userBytes.data(), &u, sizeof u);
    ASSERT_EQ(userBytes.size(), 524u);
    User().SetDefaults();
    LoadBytes(User(), userBytes);
    EXPECT_EQ(User().AllCAD, u'B');
    EXPECT_EQ(User().WindowsKeys, 3);
    EXPECT_EQ(User().Objektvorgabe, "TEMPLATE");
    EXPECT_EQ(User().AnzeigeWaehrung, -5);
    EXPECT_EQ(User().cdrDatei, "layout");
    EXPECT_EQ(User().BidPassword, "bid");
    EXPECT_TRUE(User().NoAufmassSperre);
    EXPECT_EQ(User().UIonEdit, 2);
    EXPECT_FALSE(User().ShowInfoStatus);

    // A machine record is accepted if its program folder is the one of the running installation,
    // so the current value is needed to build a record that fits.
    const std::string program = Machine().ProgrammDirectory();
    auto machineRecord = [&](const std::string& programFolder) {
        t_SyskonMachine m{};
        m.Programmdirectory = AnsiString(programFolder);
        m.SystemDirectory = AnsiString("/legacy/sys");
        m.BasisDirectory = AnsiString("/legacy/");
        m.Documentdirectory = AnsiString("/legacy/doc");
        m.ObjektDirectory = AnsiString("/legacy/proj");
        std::string bytes(sizeof m, '\0');
        std::memcpy(bytes.data(), &m, sizeof m);
        return bytes;
    };
    ASSERT_EQ(machineRecord(program).size(), 3348u);
    // The foreign record goes first, while the folders still have the values of the installation.
    // After the fitting record it would no longer be visible whether it had been ignored.
    LoadBytes(Machine(), machineRecord("/another/program/"));
    EXPECT_EQ(Machine().SystemDirectory(), inst.SystemFolder());  // another program's record is ignored
    LoadBytes(Machine(), machineRecord(program));
    EXPECT_EQ(Machine().SystemDirectory(), "/legacy/sys");
    // The record's document folder is what the settings call the help folder.
    EXPECT_EQ(Machine().HelpDirectory(), "/legacy/doc");
    EXPECT_EQ(Machine().ObjektDirectory(), "/legacy/proj");
    // From here on the folders are not in the record but derived from it: most hang below the
    // system folder "/legacy/sys", the layout folder below the base folder "/legacy/". They come
    // without a closing slash, unlike a folder read from ini text.
    EXPECT_EQ(Machine().SysStammDirectory(), "/legacy/sys/SYS");
    EXPECT_EQ(Machine().SysDictionaryDirectory(), "/legacy/sys/SYS/DICTIONARY");
    EXPECT_EQ(Machine().MachineDirectory(), "/legacy/sys/MACHINE/WS1");
    EXPECT_EQ(Machine().ClipDirectory(), "/legacy/sys/USER/tester/TEMP");
    EXPECT_EQ(Machine().LayoutDirectory(), "/legacy/LAYOUT");
}

TEST_F(Configurations, StoredSecretsKeepTheirFormsAndNeverShow) {
    std::string debug;
    // Collects the debug output next to what the UI recorder keeps, so both ways by which a secret
    // could get out are checked at the end.
    GetDbg().SetSendMsg([&](const std::string& line) { debug += line; });
    const std::string user(25, 'u');
    const std::string password = "P\xC3\xA4ssw0rd-" + std::string(24, 'x');  // 60 bytes with the markers
    User().OrvelleUser = user;
    User().OrvellePassword = password;
    // A control character and a quote, neither of which can be relied on to survive in a plain ini
    // value.
    User().DBDSBOClientPassword = "zq\x01\"";
    User().SiradosClientPassword = "\xC3\xA4\xE2\x82\xAC";
    User().Save(TDirectoryKind::dkUser);
    const std::string text = ReadIni(UserIni());
    const size_t at = text.find("OrvelleAccountInfo=");
    ASSERT_NE(at, std::string::npos);
    const std::string line = text.substr(at, text.find("\r\n", at) - at);
    // Three bytes become four characters, so 71 bytes need 24 groups, which makes 96. A line break
    // inside the value would cut the line taken above and give a smaller length.
    EXPECT_EQ(line.size(), std::strlen("OrvelleAccountInfo=") + 96);  // 71 bytes packed, on one line
    EXPECT_EQ(text.find("zq"), std::string::npos);

    ResetProcessState();
    User().Load(TDirectoryKind::dkUser);
    EXPECT_EQ(User().OrvelleUser, user);
    EXPECT_EQ(User().OrvellePassword, password);
    EXPECT_EQ(User().DBDSBOClientPassword, "zq\x01\"");
    EXPECT_EQ(User().SiradosClientPassword, "\xC3\xA4\xE2\x82\xAC");

    // An older value broken by CR LF (left out by the line reader) still decodes.
    const std::string packed = TBaseConfig::EncodeUserPassword("old", "pw");
    std::string user2, password2;
    // The break goes in after the fourth character, which leaves the rest of the packed text as it
    // was.
    TBaseConfig::DecodeUserPassword(packed.substr(0, 4) + "\r\n" + packed.substr(4), user2, password2);
    EXPECT_EQ(user2, "old");
    EXPECT_EQ(password2, "pw");
    // An empty user name does not give the packed form, and the decoder then leaves its outputs
    // alone. The check relies on user2 still holding "old" from the call before.
    TBaseConfig::DecodeUserPassword(TBaseConfig::EncodeUserPassword("", "pw"), user2, password2);
    EXPECT_EQ(user2, "old");  // not the packed form: unchanged

    // A malformed escape is reported by its key only.
    WriteIni(UserIni(), "[Globals]\r\nConfigTyp=User\r\n[GUI]\r\nSiradosClientPassword=topsecret\\q\r\n");
    WriteIni(SysIni(), "[Globals]\r\nConfigTyp=Sys\r\n[Strings]\r\nUserAdminPassword=adminsecret\\\r\n");
    User().Load(TDirectoryKind::dkUser);
    Sys().Load(TDirectoryKind::dkSys);
    // The receiver refers to the local debug text, so it is taken out before the collected output
    // is examined and the text goes out of scope.
    GetDbg().SetSendMsg(nullptr);
    bool reported = false;
    for (const std::string& shown : ui.Texts()) {
        reported = reported || shown.find("SiradosClientPassword") != std::string::npos;
        for (const std::string& secret : {password, std::string("topsecret"), std::string("adminsecret"), std::string("fixture")})
            EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
    }
    // Without this the loop above would also pass if no message had been shown.
    EXPECT_TRUE(reported);
    for (const std::string& secret : {password, std::string("topsecret"), std::string("adminsecret")})
        EXPECT_EQ(debug.find(secret), std::string::npos);
    // The unreadable stored password is not taken over in part: the installation's password stands
    // in its place.
    EXPECT_EQ(Sys().UserAdminPW, "fixture");
}

TEST_F(Configurations, UpdatedComparesTimesThenBytes) {
    User().Save(TDirectoryKind::dkUser);
    ResetProcessState();
    User().Load(TDirectoryKind::dkUser);
    EXPECT_FALSE(User().Updated());
    const auto time = fs::last_write_time(UserIni());
    std::string bytes = ReadFileBytes(UserIni());
    // One letter changes its case, so the length stays the same. With the old time put back
    // afterwards, a comparison of the contents is the one thing that can notice it.
    bytes[bytes.find("Favorites")] = 'f';
    WriteFileBytes(UserIni(), bytes);
    fs::last_write_time(UserIni(), time);
    EXPECT_TRUE(User().Updated());  // same time, other bytes
    // Loading again takes over the current time and bytes as the new basis for comparison.
    User().Load(TDirectoryKind::dkUser);
    EXPECT_FALSE(User().Updated());
    // Now the bytes are the same and the time is five seconds later, which is enough to count as
    // updated.
    fs::last_write_time(UserIni(), time + std::chrono::seconds(5));
    EXPECT_TRUE(User().Updated());
    WriteIni(SysIni(), "x");
    // This test has not loaded the system settings, so there is no earlier state from which the
    // new file could differ.
    EXPECT_FALSE(Sys().Updated());
}

// Replaces the two inner steps that Load and Save call, so their state handling can be tested
// without files: loading fails every time, and saving just counts how often it is reached.
class TThrowingLoad : public TUserConfig {
public:
    static constexpr const char* kClassName = "TThrowingLoad";
    void DoLoad(TDirectoryKind) override {
        throw EAvaConfigError("load failed");
    }
    void DoSave(TDirectoryKind) override { ++saves; }
    int saves = 0;
};

TEST_F(Configurations, LoadAndSaveStatesEndCleanAlsoWhenLoadingFails) {
    Info();
    TThrowingLoad* c = TBaseConfig::Create<TThrowingLoad>("");
    c->SetModified(true);
    EXPECT_THROW(c->Load(TDirectoryKind::dkALL), EAvaConfigError);
    // The exception leaves through Load, which must still take back the state it set, or the
    // object would go on looking as if it were loading.
    EXPECT_TRUE(c->States().Empty());
    c->SetOnlyRead(true);
    c->SetModified(true);
    c->Save(TDirectoryKind::dkALL);
    // A read-only object does not get as far as DoSave. It stays modified, so the change is not
    // lost and the save after the lock is lifted writes it.
    EXPECT_EQ(c->saves, 0);
    EXPECT_TRUE(c->Modified());
    c->SetOnlyRead(false);
    c->Save(TDirectoryKind::dkALL);
    EXPECT_EQ(c->saves, 1);
    EXPECT_TRUE(c->States().Empty());
    // Made by Create outside the system information, so the test has to release it itself.
    c->Free();
}

TEST_F(Configurations, MissingFileIsCopiedFromTheTemplateFolder) {
    // The text goes into the template folder while the user's own folder has no file yet, which is
    // what makes the load copy it.
    WriteIni(inst.Path("USER/Vorgabe/Q_User.ini"), "[Globals]\r\nConfigTyp=User\r\n[GUI]\r\nFavorites=tmpl\r\n");
    User().Load(TDirectoryKind::dkUser);
    EXPECT_EQ(User().Favorites, "tmpl");
    EXPECT_TRUE(fs::exists(UserIni()));
    EXPECT_EQ(Sys().GetTemplateDir(), inst.Path("USER/Vorgabe/"));
    // The mask keeps the read, write and execute bits of owner, group and others. The template was
    // written as an ordinary file, so the copy must get its own permissions instead of taking over
    // the template's.
    EXPECT_EQ(fs::status(UserIni()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "the user's copy is the user's only";
}

// The user's file holds the scrambled passwords: made for the user only. The system file,
// which every user shares, is made as any file is.
TEST_F(Configurations, OnlyTheUsersFileIsCreatedForTheUserAlone) {
    // The rights are given when the file is made, so a file left from an earlier step would make
    // the check below meaningless.
    ASSERT_FALSE(fs::exists(UserIni()));
    User().Save(TDirectoryKind::dkUser);
    ASSERT_TRUE(fs::exists(UserIni()));
    EXPECT_EQ(fs::status(UserIni()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(SysIni());
    Sys().Save(TDirectoryKind::dkSys);
    // A file made the ordinary way in the same folder serves as the measure, since the usual
    // permissions depend on the umask of the test run and cannot be given as a fixed value.
    WriteIni(inst.Path("SYS/plain"), "x");
    EXPECT_EQ(fs::status(SysIni()).permissions(), fs::status(inst.Path("SYS/plain")).permissions());
}

TEST_F(Configurations, CheckSetsAndBarFileCases) {
    const std::string head = "[Globals]\r\nConfigTyp=User\r\n[Flags]\r\n";
    auto load = [&](const std::string& body) {
        WriteIni(UserIni(), head + body);
        User().SetDefaults();
        User().Load(TDirectoryKind::dkUser);
    };
    // Without the list of known checks the active list is taken literally: check 1 is on and the
    // others tested are off.
    load("ActiveBoQChecks=[ckOZNotClear]\r\n");
    EXPECT_TRUE(User().GetLvCheckActive(1));
    EXPECT_FALSE(User().GetLvCheckActive(2));
    EXPECT_FALSE(User().GetLvCheckActive(46));
    // With the known list present, a check missing from it counts as new and is switched on. Here
    // just check 1 is known, and it is active, so 1 to 46 are all on. The unknown name is passed
    // over, and number 0 stays off.
    load("ActiveBoQChecks=[ckOZNotClear]\r\nBoQChecks=[ckOZNotClear,ckUnknown]\r\n");
    for (uint8_t i = 1; i <= 46; ++i) EXPECT_TRUE(User().GetLvCheckActive(i)) << int(i);
    EXPECT_FALSE(User().GetLvCheckActive(0));
    User().SetLvCheckActive(47, true);
    EXPECT_TRUE(User().GetLvCheckActive(47));
    // 47 is the highest number that can be switched. Setting 48 is ignored without an error.
    User().SetLvCheckActive(48, true);
    EXPECT_FALSE(User().GetLvCheckActive(48));
    User().LvChecks = {};
    EXPECT_EQ(TUserConfig::LvChecksToText(User().LvChecks), "[]");
    // A value without a name of its own is written as "ckCheck" with its number in two digits, so
    // 2 becomes ckCheck02.
    EXPECT_EQ(TUserConfig::LvChecksToText({TLvCheckKind::ckNONE, static_cast<TLvCheckKind>(2), TLvCheckKind::ckWrongBoQBkdn}),
              "[ckNONE,ckCheck02,ckWrongBoQBkdn]");

    // The older key without a module number is read when the numbered one is missing, and the next
    // save stores the value under the numbered key. If both are there, as in the text further
    // down, the numbered one wins.
    WriteIni(UserIni(), "[Globals]\r\nConfigTyp=User\r\n[GUI]\r\nBarFile=old.bar\r\n");
    User().Load(TDirectoryKind::dkUser);
    EXPECT_EQ(User().BarFile, "old.bar");
    User().Save(TDirectoryKind::dkUser);
    EXPECT_NE(ReadIni(UserIni()).find("BarFile_10=old.bar"), std::string::npos);
    WriteIni(UserIni(), "[Globals]\r\nConfigTyp=User\r\n[GUI]\r\nBarFile=old.bar\r\nBarFile_10=new.bar\r\n");
    User().Load(TDirectoryKind::dkUser);
    EXPECT_EQ(User().BarFile, "new.bar");

    // The module section is a section of its own; an old text form of the last access.
    WriteIni(UserIni(), "[Globals]\r\nConfigTyp=User\r\n[ModulOptions3]\r\nMain_WPX=5\r\n[ModulOptions10]\r\n"
                        "Main_WPY=6\r\nlastAccess_Datum=5/31/2024 13:14:15\r\n");
    User().SetDefaults();
    User().Load(TDirectoryKind::dkUser);
    // Most keys are found whatever their section, but this one stood under another module's number
    // and must not be taken, so the default 0 remains.
    EXPECT_EQ(User().Main_WPX, 0);
    EXPECT_EQ(User().Main_WPY, 6);
    EXPECT_EQ(User().lastAccess_Date, ModulDateStrToInt("5/31/2024"));
    User().Save(TDirectoryKind::dkUser);
    EXPECT_EQ(ReadIni(UserIni()).find("lastAccess_Datum"), std::string::npos);
}

TEST_F(Configurations, TraceCategoryTextsAndValueSetters) {
    EXPECT_EQ(TBaseConfig::TraceCategoriesFromText("[tcDBRead,Unknown,tcScreen]"),
              (TTraceCategories{TTraceCategory::tcDBRead, TTraceCategory::tcScreen}));
    EXPECT_TRUE(TBaseConfig::TraceCategoriesFromText("[]").Empty());
    // The names come out in the order of the set and not in the order in which they were given.
    EXPECT_EQ(TBaseConfig::TraceCategoriesToText({TTraceCategory::tcActions, TTraceCategory::tcAll}), "[tcAll,tcActions]");
    int32_t i = 0;
    TBaseConfig::SetValue(i, "", 5);
    EXPECT_EQ(i, 5);
    bool b = true;
    // Both the variable and the default are true, so the False can come from nothing but the text.
    TBaseConfig::SetValue(b, "256", true);
    EXPECT_FALSE(b);
    GUID g{};
    TBaseConfig::SetValue(g, "not a guid", TGuidEx::EmptyGuid());
    EXPECT_TRUE(TGuidEx::IsEmptyGuid(g));
    // 1e13 is turned into 0, while -2.0 passes unchanged: the limit goes by size, not by sign.
    EXPECT_EQ(TBaseConfig::ValidDouble(1e-13, 1e13), 0);
    EXPECT_EQ(TBaseConfig::ValidDouble(1e-13, -2.0), -2.0);
    // Scrambling is its own inverse, so the same call hides and restores a text. The sample has
    // characters of one, two and four UTF-8 bytes.
    EXPECT_EQ(TBaseConfig::ScrambleText(TBaseConfig::ScrambleText("a\xC3\xA4\xF0\x9F\x98\x80")), "a\xC3\xA4\xF0\x9F\x98\x80");
    // The two values differ in both 32-bit halves, and the low halves alone would give the
    // opposite answer. In the next case the low halves are equal and the high half must decide.
    EXPECT_EQ(TBaseConfig::CompareFileTimes(0x100000000ull, 0xFFFFFFFFull), 1);
    EXPECT_EQ(TBaseConfig::CompareFileTimes(5, 0x100000005ull), -1);
    EXPECT_EQ(TBaseConfig::CompareFileTimes(7, 7), 0);
}

TEST_F(Configurations, MachineFoldersFollowTheSystemFolderAndTheModule) {
    EXPECT_EQ(Machine().BasisDirectory(), inst.Root().path().string() + "/");
    EXPECT_EQ(Machine().MachineStammDirectory(), inst.Path("MACHINE/"));
    EXPECT_EQ(Machine().ClipDirectory(), inst.Path("USER/Standard User/TEMP/"));
    EXPECT_EQ(Machine().ObjektDirectory(), inst.Root().file("PROJEKTE/PROJEKT1/"));
    EXPECT_EQ(Machine().KatalogDirectory(), "");  // missing folder
    // The module is a global and is switched just for SetDefaults, which works out the project
    // folder. The folder checked after switching back is therefore still the one of the other
    // module.
    CurrentModul = t_Modul::Drevik;
    Machine().SetDefaults();
    CurrentModul = t_Modul::KRONWALD;
    EXPECT_EQ(Machine().ObjektDirectory(), inst.Root().file("PROJEKTE/GAEB/"));
    // The old start of the path is compared without regard to case and replaced. An empty path
    // becomes the new folder, and a path that starts differently is returned as it is.
    EXPECT_EQ(TMachineConfig::ExchangePath("/Old/Proj", "/OLD", "/New"), "/New/Proj");
    EXPECT_EQ(TMachineConfig::ExchangePath("", "/OLD", "/New"), "/New");
    EXPECT_EQ(TMachineConfig::ExchangePath("/other", "/OLD", "/New"), "/other");
    std::vector<std::string> items;
    Machine().EnumNoValidAccess(&items, 0x1);
    EXPECT_TRUE(items.empty());
    // A text of another kind changes nothing.
    const std::string before = Machine().LayoutDirectory();
    LoadBytes(Machine(), "[Globals]\r\nConfigTyp=Sys\r\n[Directories]\r\nLayoutDirectory=/x\r\n");
    EXPECT_EQ(Machine().LayoutDirectory(), before);
    LoadBytes(Machine(), "[Globals]\r\nConfigTyp=Machine\r\n[Directories]\r\nLayoutDirectory=/x\r\n");
    // A folder read from ini text gets the closing slash it lacks.
    EXPECT_EQ(Machine().LayoutDirectory(), "/x/");
    // The settings tree: root, two groups, the system folder collapsed and asking the product ini.
    ASSERT_EQ(Machine().Tree()->Count(), 2);
    EXPECT_EQ(Machine().Tree()->Items(1)->Items(0)->ID(), 2026);
}

TEST_F(Configurations, LazyMachineFoldersFromTheProductIniAndTheLocalFolder) {
    // WriteIni replaces the whole file, so the present content is read first and the new section
    // added to its end.
    WriteIni(inst.ProductIni(), ReadIni(inst.ProductIni()) +
                                    "[GaebToolbox]\r\n{33001001-75F1-11D3-A2D7-00500448294A}=/opt/gaeb\r\n");
    // Sets the folders back, so the toolbox folder is looked up in the changed product ini.
    Machine().SetDefaults();
    EXPECT_EQ(Machine().GAEBToolboxDirectory(), "/opt/gaeb/");
    // The local configuration folder: below the local application data, made on first use.
    const std::string local = inst.Root().file("data") + "/kronwald/torvik";
    EXPECT_EQ(Machine().LocalUserConfigDirectory(), local);
    EXPECT_TRUE(fs::is_directory(local));
    // In portable mode it is the user folder; loading the user part computes it again.
    PortableDriveMode = true;
    // The text has no keys, but its kind "User" makes the machine object go through its user part,
    // and that is enough to have the local folder computed again.
    LoadBytes(Machine(), "[Globals]\r\nConfigTyp=User\r\n");
    EXPECT_EQ(Machine().LocalUserConfigDirectory(), Machine().UserDirectory());
    // A global as well, so it is put back for the tests that run after this one.
    PortableDriveMode = false;
}

}  // namespace
