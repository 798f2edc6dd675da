/*
 * Drives the undo manager and its file-backed stacks, checking both what the calls return and the
 * bytes in the stack file. Some tests use a TVirtualStack alone: pushed items are written to its
 * file, transaction headers stay in memory, and Pop reads the newest item back and shortens the
 * file. Others go through TUndoRedo, which records a push when it is active, unlocked and has seen
 * a transaction start, and whose PopUndo leaves the reversed items on the redo stack. The fixture
 * gives its tests a temporary folder for the stack files and records the dialogs and posted
 * messages.
 */
#include "c_undo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DiskFull.h"
#include "ErrorClasses.h"
#include "Files.h"
#include "TempDir.h"
#include "TempInstallation.h"
#include "UiRecorder.h"

namespace kw {
namespace {

// The table letter, database letter and static length are fixed, so that tests can count on them:
// they appear in the byte layout, and the 'A' is part of the counter key "F&A".
std::unique_ptr<TDBUndoRedoItem> DbItem(TUndoRedoItemKind kind, const std::string& file, std::vector<uint8_t> before,
                                        std::vector<uint8_t> after)
{
    auto item = std::make_unique<TDBUndoRedoItem>();
    item->Kind = kind;
    item->DBFile = file;
    item->TBType = 'A';
    item->DBType = 'P';
    item->StaticLen = 42;
    item->BeforeData = std::move(before);
    item->AfterData = std::move(after);
    return item;
}

// Leaves Kind at the constructor's default, which the tests below expect to be urkMove.
std::unique_ptr<TCDataUndoRedoItem> MoveList(std::initializer_list<std::pair<int32_t, int32_t>> moves)
{
    auto item = std::make_unique<TCDataUndoRedoItem>();
    for (auto [s, t] : moves) {
        auto move = std::make_unique<TCDataMoveItem>();
        move->SourceRow = s;
        move->TargetRow = t;
        item->FCDataInfos.push_back(std::move(move));
    }
    return item;
}

// Reads through a separate handle while the stack still has the file open, so it sees what has
// really been written. A file that cannot be opened gives an empty vector, which the size checks
// then catch.
std::vector<uint8_t> FileBytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UndoTest : public ::testing::Test {
protected:
    kwtest::TempDir dir_;
    kwtest::UiRecorder ui_;
};

TEST_F(UndoTest, DatabaseItemLayoutInTheStackFileAndPopCutsItAway)
{
    TVirtualStack stack(dir_.path().string());
    ASSERT_TRUE(stack.HasFile());
    EXPECT_EQ(std::filesystem::path(stack.FileName()).filename().string().substr(0, 1), "~");

    stack.Push(DbItem(urkUpdate, "C:\\DB\\x.db", std::vector<uint8_t>(100, 0xBB), std::vector<uint8_t>(100, 0xAA)));
    // The 239 bytes are 3 single-byte fields, 4 + 20 for the file name, 4 for StaticLen, and 4 +
    // 100 for each of the two data blocks.
    ASSERT_EQ(stack.FileSize(), 239);
    const std::vector<uint8_t> bytes = FileBytes(stack.FileName());
    ASSERT_EQ(bytes.size(), 239u);
    EXPECT_EQ(bytes[0], 2);    // kind
    EXPECT_EQ(bytes[1], 'A');  // table letter
    EXPECT_EQ(bytes[2], 'P');  // database letter
    // The length in front of a string counts characters, not bytes: 10 for the path, followed by
    // two bytes per character, low byte first. The name therefore ends at 3 + 4 + 20 = 27, where
    // StaticLen begins.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3, bytes.begin() + 11),
              (std::vector<uint8_t>{10, 0, 0, 0, 'C', 0, ':', 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 27, bytes.begin() + 35),
              (std::vector<uint8_t>{42, 0, 0, 0, 100, 0, 0, 0}));
    EXPECT_EQ(bytes[35], 0xBB);
    // The block that began at 35 ends at 135, and the second length and its data follow without
    // padding.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 135, bytes.begin() + 140),
              (std::vector<uint8_t>{100, 0, 0, 0, 0xAA}));

    // A second item on top shows that Pop cuts off just the newest one: the size falls back to
    // 239, not to 0.
    stack.Push(MoveList({{1, 2}}));
    auto moved = stack.Pop();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Kind, urkMove);
    EXPECT_EQ(stack.FileSize(), 239);

    auto back = stack.Pop();
    ASSERT_NE(back, nullptr);
    // The cast to a reference throws if the item read back has another class, so a wrong type ends
    // the test here.
    auto& db = dynamic_cast<TDBUndoRedoItem&>(*back);
    EXPECT_EQ(db.DBFile, "C:\\DB\\x.db");
    EXPECT_EQ(db.StaticLen, 42);
    EXPECT_EQ(db.BeforeData, std::vector<uint8_t>(100, 0xBB));
    EXPECT_EQ(db.AfterData, std::vector<uint8_t>(100, 0xAA));
    EXPECT_EQ(stack.FileSize(), 0);
    EXPECT_EQ(stack.Pop(), nullptr);

    const std::string name = stack.FileName();
    {
        // Two stacks may share a folder. The second one must choose another name, and its end at
        // the closing brace must not take the first one's file along.
        TVirtualStack gone(dir_.path().string());
        EXPECT_NE(gone.FileName(), name);
    }
    EXPECT_EQ(FileSearch(name), 0u) << "the stack's own file lives while the stack does";
}

// A push the disk stops half-way raises and cuts the file back to the items on the stack: the
// half item would otherwise lie where the next push writes its offset, and the earlier items
// stay readable.
TEST_F(UndoTest, AFailedPushLeavesTheFileAtItsEarlierSize)
{
    TVirtualStack stack(dir_.path().string());
    stack.Push(DbItem(urkUpdate, "first", {1, 2, 3}, {4, 5, 6}));
    const int64_t earlier = stack.FileSize();
    ASSERT_GT(earlier, 0);
    {
        // By the layout above, "first" takes 3 + 14 + 4 + 7 + 7 = 35 bytes, so the value passed is
        // 17. The second item would need 95 bytes, so its write cannot complete within that.
        kwtest::DiskFull full(static_cast<size_t>(earlier) / 2);
        EXPECT_THROW(stack.Push(DbItem(urkUpdate, "second", std::vector<uint8_t>(64, 7), {})), EInOutError);
        EXPECT_EQ(1, full.Refused()) << "half the item reached the disk";
    }
    EXPECT_EQ(earlier, stack.FileSize());
    // The size the stack reports and the size on disk are compared separately, since the stack
    // could have reset its own count without shortening the file.
    EXPECT_EQ(static_cast<size_t>(earlier), FileBytes(stack.FileName()).size());

    // The next push must start right behind the first item. Popping twice proves it: a wrong
    // offset would spoil one of the two items.
    stack.Push(MoveList({{1, 2}}));
    ASSERT_NE(stack.Pop(), nullptr);
    auto back = stack.Pop();
    ASSERT_NE(back, nullptr);
    auto& db = dynamic_cast<TDBUndoRedoItem&>(*back);
    EXPECT_EQ(db.DBFile, "first");
    EXPECT_EQ(db.AfterData, (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(stack.Pop(), nullptr);
}

TEST_F(UndoTest, HeadersStayInMemoryAndTransactionsReadBackInStackOrder)
{
    TVirtualStack stack(dir_.path().string());
    TStartItem first;
    first.ID = 7;
    first.Text = "erste";
    stack.StartTransaction(first);
    EXPECT_TRUE(stack.Empty()) << "a header on top";
    EXPECT_EQ(stack.FileSize(), 0) << "headers never go into the file";
    stack.Push(DbItem(urkInsert, "a", {}, {1}));
    stack.Push(DbItem(urkDelete, "b", {2}, {}));
    // The second header closes nothing explicitly; the items pushed from here on simply belong to
    // it. That splits the stack into two items under 7 and one under 8.
    TStartItem second;
    second.ID = 8;
    stack.StartTransaction(second);
    stack.Push(MoveList({{3, 4}}));

    ASSERT_EQ(stack.TransactionCount(), 2);
    // The index counts from 0, so 2 is one past the end and gives null instead of raising.
    EXPECT_EQ(stack.Transactions(2), nullptr);
    // Transactions reads a copy and leaves the stack as it is, which is why index 0 can be asked
    // for again further down. Its list runs oldest first, the opposite of the order in which Pop
    // delivers.
    auto t0 = stack.Transactions(0);
    ASSERT_NE(t0, nullptr);
    EXPECT_EQ(t0->FStartItem.ID, 7);
    EXPECT_EQ(t0->FStartItem.Text, "erste");
    ASSERT_EQ(t0->FList.size(), 2u);
    EXPECT_EQ(t0->FList[0]->Kind, urkInsert);
    EXPECT_EQ(t0->FList[1]->Kind, urkDelete);
    EXPECT_EQ(stack.Transactions(1)->FList.size(), 1u);

    TStartItem buffer;
    PStackItem found = stack.FindStartItemByID(7, buffer);
    ASSERT_NE(found, nullptr);
    // The change is made in the local buffer and reaches the stack through
    // UpdateStartItemAtStackItem. The result is read back through Transactions, not from the
    // buffer.
    buffer.ReloadAll = true;
    stack.UpdateStartItemAtStackItem(found, &buffer);
    EXPECT_TRUE(stack.Transactions(0)->FStartItem.ReloadAll);
    EXPECT_EQ(stack.LastStartItem()->ID, 8);

    // Popping the second header keeps its stream; a new transaction then still finds its own.
    EXPECT_NE(stack.Pop(), nullptr);
    // With the move gone, header 8 is on top, and Pop answers null although transaction 7 below
    // still has items. Null therefore does not mean that the whole stack is used up.
    EXPECT_EQ(stack.Pop(), nullptr);
    TStartItem third;
    third.ID = 9;
    stack.StartTransaction(third);
    EXPECT_EQ(stack.LastStartItem()->ID, 9);
    // Normalize removes headers that have no items above them. Header 9 has none, so afterwards 7
    // is the last one; it still owns its insert and delete, so the second call finds nothing to
    // remove and returns false.
    EXPECT_TRUE(stack.Normalize());
    EXPECT_EQ(stack.LastStartItem()->ID, 7);
    EXPECT_FALSE(stack.Normalize());
}

TEST_F(UndoTest, TransactionRules)
{
    struct Case {
        const char* name;
        bool active;
        bool locked;
        bool openTransaction;  // StartTransaction before the push
        int pushes;
        bool recorded;
        size_t posts;  // messages posted after activation
    };
    const Case cases[] = {
        {"start and end without items", true, false, true, 0, false, 0},
        {"one item", true, false, true, 1, true, 1},
        {"inactive", false, false, true, 1, false, 0},
        {"locked", true, true, true, 1, false, 0},
        {"before any transaction", true, false, false, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager per case keeps a recorded item or an open transaction from reaching the
        // next case.
        TUndoRedo undo(dir_.path().string());
        undo.SetActive(c.active);
        // Clearing after SetActive leaves only the messages of the transaction itself to be
        // counted.
        ui_.Clear();
        if (c.locked) undo.Lock();
        if (c.openTransaction) undo.StartTransaction(1, 1, "", okList);
        for (int i = 0; i < c.pushes; ++i) undo.Push(DbItem(urkInsert, "f", {}, {1}));
        if (c.openTransaction) undo.EndTransaction();
        EXPECT_EQ(!undo.UndoStack().Empty(), c.recorded);
        EXPECT_EQ(undo.UndoStack().FileSize() > 0, c.recorded);
        // With no item recorded, the header must be gone as well: a start and end without pushes
        // leaves no empty transaction to undo.
        EXPECT_EQ(undo.UndoStack().TransactionCount(), c.recorded ? 1 : 0);
        EXPECT_EQ(ui_.PostedMessages().size(), c.posts);
    }
}

TEST_F(UndoTest, NestedPairsMakeOneTransactionAndOnlyTheOutermostEndPosts)
{
    TUndoRedo undo(dir_.path().string());
    undo.SetActive(true);
    ui_.Clear();
    undo.StartTransaction(3, 1, "", okList);
    undo.StartTransaction(4, 2, "", okList);
    // The manager's Empty also answers true while a transaction is open, so an unfinished one is
    // not offered for undo. The check repeats after the inner end, when an item is already on the
    // stack.
    EXPECT_TRUE(undo.Empty(undo.UndoStack()));
    undo.Push(DbItem(urkInsert, "f", {}, {1}));
    undo.EndTransaction();
    EXPECT_TRUE(ui_.PostedMessages().empty());
    EXPECT_TRUE(undo.Empty(undo.UndoStack())) << "a transaction is still open";
    undo.EndTransaction();
    auto posted = ui_.PostedMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].flags, 2038u);
    EXPECT_EQ(posted[0].wParam, 149);
    EXPECT_EQ(posted[0].lParam, 1);
    EXPECT_EQ(undo.UndoStack().TransactionCount(), 1);
    // The outermost start supplies the header; the inner start with ID 4 only deepens the nesting.
    EXPECT_EQ(undo.UndoStack().LastStartItem()->ID, 3);
    // Transactions() on the manager is the nesting depth, back to 0 after two starts and two ends.
    // It is not the number of stored transactions, which is 1 here.
    EXPECT_EQ(undo.Transactions(), 0);

    // A push after the end still belongs to the last transaction and is counted there.
    undo.Push(DbItem(urkUpdate, "f", {1}, {2}));
    // The key joins the file name and the table letter with '&'. The items were pushed under "f"
    // with letter 'A', and the lookup uses a capital F.
    TCounterItem* counter = undo.UndoStack().LastStartItem()->CounterItems("F&A");
    ASSERT_NE(counter, nullptr) << "keys compare without regard to case";
    EXPECT_EQ(counter->FInsert, 1);
    EXPECT_EQ(counter->FUpdate, 1);
    EXPECT_EQ(undo.UndoStack().Transactions(0)->FList.size(), 2u);
}

TEST_F(UndoTest, PopUndoReversesIntoTheRedoStackAndPopRedoHandsItBack)
{
    TUndoRedo undo(dir_.path().string());
    undo.SetActive(true);
    undo.StartTransaction(5, 6, "T", okAction);
    undo.Push(DbItem(urkInsert, "f", {}, {1}));
    undo.Push(DbItem(urkUpdate, "f", {2}, {3}));
    undo.Push(DbItem(urkDelete, "f", {4}, {}));
    undo.Push(std::make_unique<TCDataUndoRedoItem>(urkNotifyDelete));
    undo.EndTransaction();

    TUndoItemList list;
    TStartItem header;
    // PopUndo takes the whole newest transaction at once. The list runs newest first, the order in
    // which changes have to be taken back, and the header comes back separately.
    undo.PopUndo(&list, &header);
    EXPECT_EQ(header.ID, 5);
    EXPECT_EQ(header.Text, "T");
    ASSERT_EQ(list.size(), 4u);
    const TUndoRedoItemKind popped[] = {urkNotifyDelete, urkDelete, urkUpdate, urkInsert};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(list[i]->Kind, popped[i]) << i;
    EXPECT_EQ(undo.UndoStack().FileSize(), 0);
    EXPECT_EQ(undo.UndoStack().TransactionCount(), 0);

    auto redo = undo.RedoStack().Transactions(0);
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(redo->FStartItem.ID, 5);
    ASSERT_EQ(redo->FList.size(), 3u) << "the notification is not redone";
    // Reversing swaps insert and delete but leaves the data where it was: the former delete is now
    // an insert whose bytes {4} are still in BeforeData. An update keeps its kind and swaps its
    // two blocks, {2} and {3} becoming {3} and {2}.
    auto& fromDelete = dynamic_cast<TDBUndoRedoItem&>(*redo->FList[0]);
    EXPECT_EQ(fromDelete.Kind, urkInsert);
    EXPECT_EQ(fromDelete.BeforeData, std::vector<uint8_t>{4});
    auto& update = dynamic_cast<TDBUndoRedoItem&>(*redo->FList[1]);
    EXPECT_EQ(update.Kind, urkUpdate);
    EXPECT_EQ(update.BeforeData, std::vector<uint8_t>{3});
    EXPECT_EQ(update.AfterData, std::vector<uint8_t>{2});
    auto& fromInsert = dynamic_cast<TDBUndoRedoItem&>(*redo->FList[2]);
    EXPECT_EQ(fromInsert.Kind, urkDelete);
    EXPECT_EQ(fromInsert.AfterData, std::vector<uint8_t>{1});

    TUndoItemList redone;
    TStartItem redoHeader;
    undo.PopRedo(&redone, &redoHeader);
    EXPECT_EQ(redoHeader.ID, 5);
    ASSERT_EQ(redone.size(), 3u);
    // The redo stack was filled in popped order, so popping it turns the order round again. The
    // item made from the insert comes first and the one made from the delete last, which is the
    // order of the original changes.
    EXPECT_EQ(redone[0]->Kind, urkDelete);
    EXPECT_EQ(redone[2]->Kind, urkInsert);
    EXPECT_EQ(undo.RedoStack().FileSize(), 0);
    EXPECT_EQ(undo.UndoStack().TransactionCount(), 0) << "redo pushes nothing onto the undo stack";

    // Any recorded push clears the redo stack.
    undo.StartTransaction(1, 1, "", okList);
    undo.Push(DbItem(urkInsert, "f", {}, {1}));
    undo.EndTransaction();
    TUndoItemList again;
    undo.PopUndo(&again, &header);
    EXPECT_EQ(undo.RedoStack().TransactionCount(), 1);
    undo.StartTransaction(1, 1, "", okList);
    // The redo stack is already empty after the push, before the transaction ends.
    undo.Push(DbItem(urkInsert, "f", {}, {1}));
    EXPECT_EQ(undo.RedoStack().TransactionCount(), 0);
    EXPECT_EQ(undo.RedoStack().FileSize(), 0);
}

TEST_F(UndoTest, ClientDataRoundTripAndReverse)
{
    TVirtualStack stack(dir_.path().string());
    auto item = MoveList({{1, 2}, {3, 4}, {5, 6}});
    auto del = std::make_unique<TCDataDeleteItem>();
    del->SourceRow = 9;
    del->SourceKey = "K\xC3\xBC";
    // The delete goes in second place, so the list mixes both classes: move, delete, move, move,
    // and then the delete with the empty key. Reading it back depends on the class name stored
    // with each entry.
    item->FCDataInfos.insert(item->FCDataInfos.begin() + 1, std::move(del));
    auto empty = std::make_unique<TCDataDeleteItem>();
    item->FCDataInfos.push_back(std::move(empty));
    stack.Push(std::move(item));
    // Kind, count, then per entry: class name and fields; the empty key is its count alone.
    const size_t moveEntry = 4 + 2 * 14 + 8;
    const size_t deleteEntry = 4 + 2 * 16 + 4 + 4;
    // A move entry is 4 + 28 + 8 = 40 bytes and a delete entry 4 + 32 + 4 + 4 = 44. The key is
    // three bytes in UTF-8 but two characters, which adds 4 bytes, so the total is 5 + 120 + 88 +
    // 4 = 217.
    EXPECT_EQ(stack.FileSize(), static_cast<int64_t>(1 + 4 + 3 * moveEntry + 2 * deleteEntry + 2 * 2));

    auto back = stack.Pop();
    auto& cdata = dynamic_cast<TCDataUndoRedoItem&>(*back);
    ASSERT_EQ(cdata.FCDataInfos.size(), 5u);
    auto& readDelete = dynamic_cast<TCDataDeleteItem&>(*cdata.FCDataInfos[1]);
    EXPECT_EQ(readDelete.SourceRow, 9);
    EXPECT_EQ(readDelete.SourceKey, "K\xC3\xBC");

    auto moves = MoveList({{1, 2}, {3, 4}, {5, 6}});
    // Reverse swaps source and target of each move and also turns the list round, because the last
    // move has to be taken back first.
    moves->Reverse();
    const std::pair<int32_t, int32_t> reversed[] = {{6, 5}, {4, 3}, {2, 1}};
    for (size_t i = 0; i < 3; ++i) {
        auto& m = dynamic_cast<TCDataMoveItem&>(*moves->FCDataInfos[i]);
        EXPECT_EQ(std::make_pair(m.SourceRow, m.TargetRow), reversed[i]) << i;
    }
    EXPECT_EQ(moves->Kind, urkMove);

    EXPECT_THROW(TCDataCustomItem::CreateByClassName("TCDataOtherItem"), EClassNotFound);
}

TEST_F(UndoTest, OthersMayOnlyReadTheStackFileAndUnknownClassesRaiseOnReading)
{
    TVirtualStack stack(dir_.path().string());
    stack.Push(MoveList({{1, 2}}));
    int32_t fd = -1;
    // The caller offers full sharing and is still refused, so the refusal comes from how the stack
    // itself holds the file.
    EXPECT_EQ(FileOpen(stack.FileName(), FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting, fd),
              ERROR_SHARING_VIOLATION);
    ASSERT_EQ(FileOpen(stack.FileName(), FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting, fd), 0u);
    FileClose(fd);

    TUndoStreamWriter w;
    w.WriteByte(urkMove);
    w.WriteInt32(1);
    // One letter differs from the real class name while the length stays 14, so the stream is well
    // formed and just the lookup of the class can fail.
    w.WriteString("TCDataMoveItex");
    w.WriteInt32(1);
    w.WriteInt32(2);
    TMemoryUndoReader reader(w.Data());
    TCDataUndoRedoItem item;
    EXPECT_THROW(item.LoadFromStream(reader), EClassNotFound);

    // Seven bytes are the kind, the count and half of the four-byte name length, so the data ends
    // in the middle of a number.
    const std::vector<uint8_t> truncated(w.Data().begin(), w.Data().begin() + 7);
    TMemoryUndoReader shortReader(truncated);
    EXPECT_THROW(item.LoadFromStream(shortReader), EInOutError);
}

// Refuses to open the stack files, so that the stacks stay without a file.
class RefusingStackFiles : public TFileSystem {
public:
    uint32_t Open(const std::string& path, FileAccess access, FileShare share, FileDisposition disposition, int32_t& fd,
                  uint32_t flags) override
    {
        // Both conditions must hold: the file is being created and its name starts with '~'. Other
        // opens go to the real file system, so the installation around the test keeps working.
        if (disposition == FileDisposition::CreateAlways &&
            std::filesystem::path(path).filename().string().rfind('~', 0) == 0) {
            fd = -1;
            return ERROR_ACCESS_DENIED;
        }
        return TFileSystem::Open(path, access, share, disposition, fd, flags);
    }
};

TEST_F(UndoTest, WithoutStackFilesTheManagerStaysInactive)
{
    kwtest::TempInstallation installation;  // the embedding program shows the error
    RefusingStackFiles refusing;
    TFileSystem* previous = SetFileSystem(&refusing);
    {
        // The manager is built and destroyed inside this block, while the replacement file system
        // is still installed. A stack that gets no file is still usable as an object, and
        // SetActive(true) then has no effect.
        TUndoRedo undo(dir_.path().string());
        EXPECT_FALSE(undo.UndoStack().HasFile());
        undo.SetActive(true);
        EXPECT_FALSE(undo.Active());
        EXPECT_TRUE(ui_.PostedMessages().empty());
    }
    // Put back before the ASSERT below, which leaves the test on failure; the global would
    // otherwise keep pointing at a local object that is gone.
    SetFileSystem(previous);
    const auto texts = ui_.Texts();
    ASSERT_EQ(texts.size(), 2u) << "one error dialog per stack";
    EXPECT_NE(texts[0].find("~"), std::string::npos) << texts[0];
}

TEST_F(UndoTest, NoUniqueNameRaises)
{
    // A missing folder raises from the constructor, unlike a file that is refused, where the stack
    // lives on without one.
    EXPECT_THROW(TVirtualStack(dir_.file("missing")), Exception);
}

TEST_F(UndoTest, StartUpDeletesLeftOverStackFilesOnly)
{
    // Each name varies one condition: the '~' in front and the .tmp extension must both be there,
    // and the case of the extension does not matter. The temporary streams close at once, so no
    // file is held open.
    for (const char* name : {"~1.tmp", "~2.TMP", "x.tmp", "~3.dat"}) std::ofstream(dir_.file(name)) << "x";
    TUndoRedo undo(dir_.path().string());
    EXPECT_FALSE(std::filesystem::exists(dir_.file("~1.tmp")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("~2.TMP")));
    EXPECT_TRUE(std::filesystem::exists(dir_.file("x.tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir_.file("~3.dat")));
}

TEST(UndoManagerTest, ProcessWideManagerLivesInTheLocalUserFolderAndCaptionsComeFromTexts)
{
    kwtest::TempInstallation installation;
    // Drops a manager that earlier code in this process may have created, so that GetUndoRedo
    // builds one inside this installation. PeekUndoRedo never creates one, hence the null.
    UndoFinalization();
    EXPECT_EQ(PeekUndoRedo(), nullptr);
    TUndoRedo* undo = GetUndoRedo();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(PeekUndoRedo(), undo);
    EXPECT_TRUE(undo->UndoStack().HasFile());
    const std::string file = undo->UndoStack().FileName();
    UndoFinalization();
    EXPECT_EQ(PeekUndoRedo(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the stack file goes with its stack";

    struct Case {
        int32_t id, tag;
        TOperationKind op;
        const char* text;
        const char* caption;
    };
    // The part behind the colon comes from the tag for okList and from Text for okAction: tag 30
    // gives "Move" in one row and "Sortieren" in the other. Different tags can share a word, as 2
    // and 22 both give "Delete".
    const Case cases[] = {
        {0, 0, okList, "", "General: General"},
        {0, 1, okList, "", "General: Insert"},
        {0, 22, okList, "", "General: Delete"},
        {0, 19, okList, "", "General: Change"},
        {0, 30, okList, "", "General: Move"},
        {0, 30, okAction, "Sortieren", "General: Sortieren"},
        {46217, 2, okList, "", "General: Delete"},
    };
    for (const Case& c : cases) {
        TStartItem header;
        header.ID = c.id;
        header.Tag = c.tag;
        header.Operation = c.op;
        header.Text = c.text;
        EXPECT_EQ(header.Caption(), c.caption) << c.tag;
    }
}

}  // namespace
}  // namespace kw
