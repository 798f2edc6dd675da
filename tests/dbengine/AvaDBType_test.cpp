// Database kinds: the key table through both factories, the reverse map, and the kinds
// without a letter.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Exception.h"
#include "c_AvaDBType.h"

namespace kw {
namespace {

// Checks the mapping between database kinds and their key letters against one table of expected
// lines. Both factories, by letter and by kind, must yield objects that agree with the table, and
// a scan over all byte values shows that no other letter maps to a kind. Objects lacking a letter
// or a kind can still be created; the error comes when a text they cannot supply is asked for.
struct KindLine {
    TAvaDBFileTyp typ;
    char key;
    const char* name;
    const char* description;
};

// The texts are compared byte for byte, with umlauts as UTF-8. The literal for dfGlobData is split
// after the umlaut because "be" would otherwise be read as further hex digits. A new kind with a
// letter needs a line here, or the scan over all letters fails.
const KindLine kLines[] = {
    {TAvaDBFileTyp::dfLV, 'A', "DB_LV", "LV Tabellen"},
    {TAvaDBFileTyp::dfKat, 'B', "DB_Kat", "Katalog Tabellen"},
    {TAvaDBFileTyp::dfTexte, 'C', "DB_Texte", "Text Tabellen"},
    {TAvaDBFileTyp::dfTovan, 'D', "DB_Tovan", "TOVAN Tabellen"},
    {TAvaDBFileTyp::dfLvEx, 'M', "DB_LvEx", "Zus\xC3\xA4tzliche LV Tabellen"},
    {TAvaDBFileTyp::dfRv, 'N', "DB_Rv", "Rechnungsverwaltung Tabellen"},
    {TAvaDBFileTyp::dfKR, 'R', "DB_KR", "Kalkulations Repr\xC3\xA4sentanten Tabellen"},
    {TAvaDBFileTyp::dfKP, 'K', "DB_KP", "Kalkulations Projekt Tabellen"},
    {TAvaDBFileTyp::dfAnsatz, 'H', "DB_Ansatz", "Berechnungs-Ansatz Tabellen"},
    {TAvaDBFileTyp::dfQOffice, 'U', "DB_QOffice", "Adressverwaltungs Tabellen"},
    {TAvaDBFileTyp::dfStamm, 'E', "DB_Stamm", "Allgemeien Stammdaten Tabellen"},
    {TAvaDBFileTyp::dfGlobData, 'L', "DB_GlobData", "DB \xC3\xBC" "bergreifende Tabellen"},
    {TAvaDBFileTyp::dfUP, 'S', "DB_UP", "Kalkulation Unterpositionen Tabellen"},
    {TAvaDBFileTyp::dfUserFelder, 'X', "DB_UserFelder", "Userfelder Werte Tabellen"},
    {TAvaDBFileTyp::dfUserFelderDef, 'Y', "DB_UserFelderDef", "Userfelder Definitions Tabellen"},
    {TAvaDBFileTyp::dfQProjekt, 'W', "DB_QProjekt", "Projektverwaltung Tabellen"},
    {TAvaDBFileTyp::dfContro, 'I', "DB_Contro", "Rechetverwaltung Tabellen"},
    {TAvaDBFileTyp::dfStruct, 'F', "DB_Struct", "Strukturverwaltung Tabellen HALDER"},
    {TAvaDBFileTyp::dfQPR, 'T', "DB_QPR", "Preisverwaltung Tabellen"},
};

void ExpectLine(const ComPtr<IAvaDBType>& t, const KindLine& line) {
    EXPECT_EQ(line.typ, t->DBFileTyp());
    EXPECT_EQ(line.key, t->Key());
    EXPECT_EQ(line.name, t->DBName());
    // The extension is ".Q" plus the letter, so 'A' gives ".QA".
    EXPECT_EQ(std::string(".Q") + line.key, t->DBExtentionBase());
    EXPECT_EQ(line.description, t->Description());
}

// Passes only if the callable throws Exception with exactly the expected text. A normal return is
// recorded as a failure, and an exception of another type leaves the helper and fails the test
// itself.
template <class F>
void ExpectIllegalKey(F f) {
    try {
        f();
        ADD_FAILURE() << "expected \"illegal DB File type key\"";
    } catch (const Exception& e) {
        EXPECT_STREQ(kIllegalDbFileTypeKeyText, e.what());
    }
}

TEST(AvaDBType, EveryKindMapsBothWays) {
    for (const KindLine& line : kLines) {
        SCOPED_TRACE(line.key);
        ExpectLine(CoAvaDBType::Create(line.key), line);
        ExpectLine(CoAvaDBType::Create(line.typ), line);
    }
}

TEST(AvaDBType, OnlyTheNineteenUpperCaseLettersMapBack) {
    std::set<char> mapped;
    // The counter is an int because a char could never reach 256 and the loop would not end. Where
    // char is signed, the upper half arrives as negative values, which must map to dfNONE as well.
    for (int c = 0; c < 256; ++c) {
        if (AvaDBFileTypOfKey(static_cast<char>(c)) != TAvaDBFileTyp::dfNONE) mapped.insert(static_cast<char>(c));
    }
    std::set<char> want;
    for (const KindLine& line : kLines) want.insert(line.key);
    // Comparing whole sets catches a missing letter as well as an extra one.
    EXPECT_EQ(want, mapped);
    // The seven capitals without a kind, and two small letters whose capitals do have one: case
    // matters, and creating such an object does not raise.
    for (const char c : {'G', 'J', 'O', 'P', 'Q', 'V', 'Z', 'a', 'd'})
        EXPECT_EQ(TAvaDBFileTyp::dfNONE, CoAvaDBType::Create(c)->DBFileTyp()) << c;
}

TEST(AvaDBType, KindsWithoutLetterRaiseForEveryText) {
    const ComPtr<IAvaDBType> pr = CoAvaDBType::Create(TAvaDBFileTyp::dfPR);
    // The kind is known and can be read back; what it lacks is a letter, and all four texts depend
    // on that.
    EXPECT_EQ(TAvaDBFileTyp::dfPR, pr->DBFileTyp());
    ExpectIllegalKey([&] { pr->Key(); });
    ExpectIllegalKey([&] { pr->DBExtentionBase(); });
    ExpectIllegalKey([&] { pr->DBName(); });
    ExpectIllegalKey([&] { pr->Description(); });

    const ComPtr<IAvaDBType> none = CoAvaDBType::Create(TAvaDBFileTyp::dfNONE);
    ExpectIllegalKey([&] { none->Key(); });
    ExpectIllegalKey([&] { none->DBName(); });

    // A letter without kind keeps its letter and extension, but has no name.
    const ComPtr<IAvaDBType> p = CoAvaDBType::Create('P');
    // Unlike the object made from dfNONE above, whose Key raises, this one reports the same kind
    // but still knows its letter. The letter is therefore held separately and not derived from the
    // kind.
    EXPECT_EQ('P', p->Key());
    EXPECT_EQ(".QP", p->DBExtentionBase());
    EXPECT_EQ(TAvaDBFileTyp::dfNONE, p->DBFileTyp());
    ExpectIllegalKey([&] { p->DBName(); });
    ExpectIllegalKey([&] { p->Description(); });
}

}  // namespace
}  // namespace kw
