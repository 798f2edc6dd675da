// The CAD key table on the quantity database of the table world: the project-name routines over
// stored key texts (extension, case, the part after '|'), the drawing list, and the text of
// variable length through reads and the length check.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TableWorld.h"
#include "TempDir.h"
#include "components/tb_CadKey.h"
#include "std_db.h"

namespace kw {
namespace {

using Slot = TGlobalDbSlot;

// The cases run against one table object that Table() creates on first use. Store writes a text,
// Texts reads the whole table back and Clear empties it, so a case can compare complete contents.
// GoogleTest builds a new fixture for each TEST_F, so every test starts with a new world. Members
// are destroyed in reverse order: table_ goes before world_, whose database it uses.
class CadKeyTest : public ::testing::Test {
protected:
    TTbCadKey* Table()
    {
        if (!table_)
            table_.reset(kTTbCadKeyClass.Create(world_.Db(Slot::GlobalDbTovan), kTbCadKeyLetter,
                                                kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbTovan)),
                                                TTbCadKey::kRecLen));
        return static_cast<TTbCadKey*>(table_.get());
    }
    void Store(const std::string& aText)
    {
        TCadKeyRecord r{};
        Table()->InitRec(&r);
        // The text goes in after InitRec, which prepares the record and would otherwise reset it;
        // FreeRecord below closes the pair once the write is done.
        TTbCadKey::SetCadText(&r, aText);
        EXPECT_FALSE(Table()->UpDateRec(&r, '1', string255::FromBytes(std::string(1, DK_FILL_CHAR))).empty());
        Table()->FreeRecord(&r);
    }
    // Deletes every key (the cases share one table).
    void Clear()
    {
        // The keys are collected first and deleted afterwards, so no row disappears while
        // GetNextKey is still walking from it. The walk passes no record and false because it
        // needs only the keys.
        std::vector<string255> keys;
        string255 filter{};
        for (string255 key = Table()->GetFirstKey(nullptr, '1', '1', filter, false); !key.empty();
             key = Table()->GetNextKey(nullptr, '1', '1', filter, false))
            keys.push_back(key);
        for (const string255& key : keys) EXPECT_TRUE(Table()->DeleteRec('1', key));
    }
    // The stored texts in Id order.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        TCadKeyRecord r{};
        Table()->InitRec(&r);
        string255 filter{};
        // With a record and true each step also reads the row, so CadText sees the text of the key
        // just returned. An empty key ends the walk, and an empty table gives an empty list.
        for (string255 key = Table()->GetFirstKey(&r, '1', '1', filter, true); !key.empty();
             key = Table()->GetNextKey(&r, '1', '1', filter, true))
            texts.push_back(TTbCadKey::CadText(&r));
        Table()->FreeRecord(&r);
        return texts;
    }

    kwtest::TTableWorld world_;
    TOwnedTable table_;
};

TEST_F(CadKeyTest, ProjectNameRoutines)
{
    using TOp = std::function<void(TTbCadKey&)>;
    // Stored is written in order, Op runs once, and Want is the whole table afterwards, so rows
    // that must stay unchanged are listed too.
    struct TCase {
        const char* What;
        std::vector<std::string> Stored;
        TOp Op;
        std::vector<std::string> Want;
    };
    // In the first replace case "plan.S12" loses its extension, and "plan" is compared with the
    // part before '|'. "Plan|X", "PLAN" and "plan|a|\xFC\x01" match, "Planung|Y" does not, and
    // only that first part becomes "Neu". Names come in as UTF-8 and are stored as CP1252, so C3
    // BC turns into the single byte FC.
    const std::vector<TCase> cases = {
        {"add drops .S12 in any case", {}, [](TTbCadKey& t) { t.AddCADProjectName("Plan.s12"); }, {"Plan"}},
        {"add keeps another extension", {}, [](TTbCadKey& t) { t.AddCADProjectName("Plan.x81"); }, {"Plan.x81"}},
        {"add of nothing", {}, [](TTbCadKey& t) { t.AddCADProjectName(""); }, {}},
        {"add stores CP1252", {}, [](TTbCadKey& t) { t.AddCADProjectName("Gr\xC3\xBC" "n.S12"); }, {"Gr\xFCn"}},
        {"replace matches without ASCII case, keeps the rest byte for byte",
         {"Plan|X", "PLAN", "Planung|Y", "plan|a|\xFC\x01"},
         [](TTbCadKey& t) { t.ReplaceCADProjectName("plan.S12", "Neu"); },
         {"Neu|X", "Neu", "Planung|Y", "Neu|a|\xFC\x01"}},
        {"replace to the same name after the extension", {"Plan|X"},
         [](TTbCadKey& t) { t.ReplaceCADProjectName("Plan", "Plan.S12"); }, {"Plan|X"}},
        {"replace compares the two names with case", {"Plan|X"},
         [](TTbCadKey& t) { t.ReplaceCADProjectName("Plan", "plan"); }, {"plan|X"}},
        {"replace with an empty name", {"Plan|X"}, [](TTbCadKey& t) { t.ReplaceCADProjectName("Plan", ""); },
         {"Plan|X"}},
        {"delete every key of the project", {"Plan|X", "plan", "Planung", "X|Plan"},
         [](TTbCadKey& t) { t.DeleteCADProjectName("PLAN"); }, {"Planung", "X|Plan"}},
        {"case folds ASCII letters only", {"\xE4rger"}, [](TTbCadKey& t) { t.DeleteCADProjectName("\xC3\x84RGER"); },
         {"\xE4rger"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Rows left by the case before would show up in Texts() and fail the comparison.
        Clear();
        for (const std::string& s : c.Stored) Store(s);
        c.Op(*Table());
        EXPECT_EQ(Texts(), c.Want) << c.What;
    }
}

TEST_F(CadKeyTest, ReferencedDrawingNames)
{
    // The entry "old" tells two kinds of false apart: an empty table leaves the list as it was,
    // while a table whose keys have no project empties it.
    std::vector<std::string> list = {"old"};
    EXPECT_FALSE(Table()->GetReferencedDrawingNames(&list)) << "empty table";
    EXPECT_EQ(list, std::vector<std::string>{"old"});
    EXPECT_FALSE(Table()->GetReferencedDrawingNames(nullptr));

    // A name with an extension keeps it only when the file exists.
    const std::string drawing = world_.Folder(kwtest::TWorldPlace::Working) + "/Draw.x81";
    kwtest::WriteFileBytes(drawing, "x");
    // "plan|Y" and "Plan" add nothing to the first "Plan", and "|Z" has no project. "Other.x81"
    // names no existing file and gets .S12 appended; the full path of the file written above stays
    // as it is.
    for (const std::string& s : {std::string("Plan|X"), std::string("plan|Y"), std::string("|Z"),
                                 std::string("Other.x81|Q"), std::string("Plan"), drawing + "|R"})
        Store(s);
    EXPECT_TRUE(Table()->GetReferencedDrawingNames(&list));
    EXPECT_EQ(list, (std::vector<std::string>{"Plan.S12", "Other.x81.S12", drawing}));

    // Only keys without a project: the list is emptied and the answer is false.
    Clear();
    Store("|only the rest");
    EXPECT_FALSE(Table()->GetReferencedDrawingNames(&list));
    EXPECT_TRUE(list.empty());
}

TEST_F(CadKeyTest, TextsOfVariableLength)
{
    // The reads below use IdKey(1) and IdKey(2), so these two must be the first rows stored in
    // this test's new world.
    Store("0123456789");
    Store("");
    TCadKeyRecord r{};
    Table()->InitRec(&r);
    TStdTbCore* core = StdTbCoreOf(Table());
    ASSERT_EQ(Table()->GetRec(&r, '1', IdKey(1)), 0);
    // The fixed part takes 56 bytes and the text its own length: 56 + 10 = 66.
    EXPECT_EQ(core->GetTbVarRecLen(), 66);
    EXPECT_EQ(Table()->TbRecLen(), 66);
    EXPECT_EQ(TTbCadKey::CadText(&r), "0123456789");
    // The next read into the same record: no text, and the kept buffer reads as "".
    ASSERT_EQ(Table()->GetRec(&r, '1', IdKey(2)), 0);
    EXPECT_EQ(r.TextLen.get(), 0);
    EXPECT_EQ(TTbCadKey::CadText(&r), "");
    Table()->FreeRecord(&r);

    // A stored length that disagrees with TextLen is refused; a block's 3 spare bytes are not.
    struct TCase {
        std::int32_t TextLen;
        std::int32_t Stored;
        bool Accepted;
    };
    // Accepted is a stored length from 56 + TextLen up to 3 more. For 10 characters that is 66 to
    // 69, so 70 and 60 fail. A TextLen of -1 would add up to 55 exactly and is still refused.
    for (const TCase c : {TCase{10, 66, true}, TCase{10, 69, true}, TCase{10, 70, false}, TCase{10, 60, false},
                        TCase{-1, 55, false}, TCase{0, 56, true}}) {
        // Length and TextLen are put straight into the table's own buffer, without a database
        // read, so combinations that Store would not write can be checked.
        core->SetTbVarRecLen(c.Stored);
        PutAt<std::int32_t>(core->GetDbRecord(), offsetof(TCadKeyRecord, TextLen), c.TextLen);
        EXPECT_EQ(Table()->ValidateRecordAfterRead(nullptr), c.Accepted) << c.TextLen << " " << c.Stored;
    }
}

}  // namespace
}  // namespace kw
