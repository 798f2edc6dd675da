// The write journal's bytes as an opener finds them after a power cut or a stray write: what is
// whole and the write's own is played back, a torn end is left aside, nothing else is trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "JournalBytes.h"
#include "kernel/DbJournalFormat.h"

namespace {

using namespace kw;

// The ranges the entries name are chosen to fit these lengths: 100 + 10 = 110 lies within 1000 and
// 2048 + 2048 = 4096 within 8192. A case that is to be unreadable has to break one of these sums
// on purpose.
constexpr std::int64_t kDataLength = 1000;
constexpr std::int64_t kKeyLength = 8192;
constexpr std::uint64_t kNonce = 0x1122334455667788u;

using Bytes = std::vector<std::uint8_t>;

// Appends one whole entry, a head followed by count bytes of fill. The caller gives the nonce and
// number freely, so an entry can be intact in itself and still not belong where it stands.
void AddEntry(Bytes& j, std::uint64_t nonce, std::uint32_t number, std::uint32_t file, std::int64_t offset,
              std::uint32_t count, std::uint8_t fill)
{
    // Kept as an index because the resize may move the buffer; pointers into j are formed only
    // afterwards.
    const std::size_t at = j.size();
    j.resize(at + DK_JOURNAL_ENTRY_BYTES + count, fill);
    // The head is stored last, since it is worked out from the entry's bytes, which must already
    // be in place behind it.
    DK_JournalStoreEntryHead(j.data() + at, nonce, number, file, offset, j.data() + at + DK_JOURNAL_ENTRY_BYTES,
                             count);
}

// A header and two entries: 10 bytes of the data file at 100, a node of the key file at 2048.
Bytes Journal(std::int64_t dataLength = kDataLength)
{
    Bytes j(DK_JOURNAL_HEADER_BYTES);
    DK_JournalStoreHeader(j.data(), dataLength, kKeyLength, kNonce);
    AddEntry(j, kNonce, 0, DK_JOURNAL_DATA_FILE, 100, 10, 0xAA);
    AddEntry(j, kNonce, 1, DK_JOURNAL_KEY_FILE, 2048, 2048, 0xBB);
    return j;
}

// The end of the first entry. When only that entry is accepted, the torn bytes are counted from
// here to the end of the buffer.
constexpr std::size_t kFirstEnd = DK_JOURNAL_HEADER_BYTES + DK_JOURNAL_ENTRY_BYTES + 10;

// tornBytes is what lies behind the last accepted entry, or behind the header when none is
// accepted. It stays 0 for Nothing and Unreadable.
struct Case {
    const char* name;
    std::function<Bytes()> make;
    TJournalFound found;
    std::size_t entries;
    std::size_t tornBytes;
};

// Each case starts from a good journal and spoils one thing. Damage to the header gives Nothing,
// damage to an entry ends the list there but keeps the write, and a whole header or entry that
// states something impossible gives Unreadable.
TEST(JournalFormat, WhatAnOpenerFindsInAJournal)
{
    // The second entry takes DK_JOURNAL_ENTRY_BYTES + 2048 bytes, so whole - kFirstEnd is exactly
    // that entry, and cutting 100 bytes off leaves DK_JOURNAL_ENTRY_BYTES + 1948 torn.
    const std::size_t whole = Journal().size();
    const Case cases[] = {
        {"whole", [] { return Journal(); }, TJournalFound::Write, 2, 0},
        {"second entry cut short", [] { Bytes j = Journal(); j.resize(j.size() - 100); return j; },
         TJournalFound::Write, 1, whole - 100 - kFirstEnd},
        {"second entry's bytes torn", [] { Bytes j = Journal(); j[j.size() - 1] ^= 1; return j; },
         TJournalFound::Write, 1, whole - kFirstEnd},
        {"first entry's head torn", [] { Bytes j = Journal(); j[DK_JOURNAL_HEADER_BYTES + 9] ^= 1; return j; },
         TJournalFound::Write, 0, whole - DK_JOURNAL_HEADER_BYTES},
        {"entries of an earlier write behind this one's",
         [] {
             Bytes j = Journal();
             j.resize(kFirstEnd);
             // The number 1 is the one expected next and 4096 + 2048 = 6144 fits the key file, so
             // the nonce alone tells that this entry is another write's.
             AddEntry(j, kNonce - 1, 1, DK_JOURNAL_KEY_FILE, 4096, 2048, 0xCC);
             return j;
         },
         TJournalFound::Write, 1, DK_JOURNAL_ENTRY_BYTES + 2048},
        {"entries out of their order",
         [] {
             Bytes j(DK_JOURNAL_HEADER_BYTES);
             DK_JournalStoreHeader(j.data(), kDataLength, kKeyLength, kNonce);
             // The entry is intact and has the right nonce, but the first must be number 0. It is
             // left aside with all its bytes, DK_JOURNAL_ENTRY_BYTES + 10.
             AddEntry(j, kNonce, 1, DK_JOURNAL_DATA_FILE, 100, 10, 0xAA);
             return j;
         },
         TJournalFound::Write, 0, DK_JOURNAL_ENTRY_BYTES + 10},
        {"header torn", [] { Bytes j = Journal(); j[12] ^= 1; return j; }, TJournalFound::Nothing, 0, 0},
        {"header cut short", [] { Bytes j = Journal(); j.resize(20); return j; }, TJournalFound::Nothing, 0, 0},
        {"emptied by a wiped header", [] { Bytes j = Journal(); std::memset(j.data(), 0, 32); return j; },
         TJournalFound::Nothing, 0, 0},
        {"a length no data file can have", [] { return Journal(std::int64_t(1) << 40); },
         TJournalFound::Unreadable, 0, 0},
        {"a whole entry beyond the length it gives its file", [] { return Journal(105); },
         TJournalFound::Unreadable, 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes j = c.make();
        const TJournalContents got = DK_JournalRead(j.data(), j.size());
        EXPECT_EQ(got.Found, c.found) << c.name;
        EXPECT_EQ(got.Entries.size(), c.entries) << c.name;
        EXPECT_EQ(got.TornBytes, c.tornBytes) << c.name;
        // The lengths are compared only for a found write; the unreadable cases put other data
        // lengths in the header.
        if (c.found == TJournalFound::Write) {
            EXPECT_EQ(got.DataLength, kDataLength) << c.name;
            EXPECT_EQ(got.KeyLength, kKeyLength) << c.name;
        }
    }
}

// At is an index into the whole buffer handed to the reader, not into the entry, so the caller
// needs that same buffer to get at the bytes.
TEST(JournalFormat, EntriesNameTheirRangesAndBytes)
{
    const Bytes j = Journal();
    const TJournalContents got = DK_JournalRead(j.data(), j.size());
    ASSERT_EQ(got.Entries.size(), 2u);
    EXPECT_EQ(got.Entries[0].File, DK_JOURNAL_DATA_FILE);
    EXPECT_EQ(got.Entries[0].Offset, 100);
    EXPECT_EQ(got.Entries[0].Count, 10u);
    EXPECT_EQ(j[got.Entries[0].At], 0xAA);
    EXPECT_EQ(got.Entries[1].File, DK_JOURNAL_KEY_FILE);
    EXPECT_EQ(got.Entries[1].Offset, 2048);
    // The node is 2048 bytes long, so 2047 is its last byte; this shows that the whole range lies
    // where At says.
    EXPECT_EQ(j[got.Entries[1].At + 2047], 0xBB);
}

// The third layout, which an older build leaves: a 48-byte header that says where the write's
// entries begin, and an entry that says what the write leaves by checksums.
Bytes Journal3(std::int64_t entriesAt, bool undoing = false)
{
    // The buffer ends exactly at entriesAt, so the entry appended below begins where the header
    // says. entriesAt must be at least the header's 48 bytes, or the header would not fit.
    Bytes j(static_cast<std::size_t>(entriesAt), 0x5A);  // what an earlier journal left there
    DK_JournalStoreHeader3(j.data(), kDataLength, kKeyLength, kNonce, entriesAt, undoing);
    AddEntry(j, kNonce, 0, DK_JOURNAL_DATA_FILE, 100, 10, 0xAA);
    return j;
}

// Appends the entry that says what the write leaves. number has to follow on from the entry before
// it, as these entries are counted in the same row as the kept ranges.
void AddAfter(Bytes& j, std::uint32_t number, std::int64_t dataLength, const std::vector<TJournalAfterRange>& ranges)
{
    Bytes after;
    DK_JournalStoreAfter(after, dataLength, kKeyLength, ranges);
    // The account is built apart because its size depends on the ranges; then room for the head is
    // made, the account put behind it, and the head stored over both once the buffer no longer
    // moves.
    const std::size_t at = j.size();
    j.resize(at + DK_JOURNAL_ENTRY_BYTES);
    j.insert(j.end(), after.begin(), after.end());
    DK_JournalStoreEntryHead(j.data() + at, kNonce, number, DK_JOURNAL_AFTER, 0, j.data() + at + DK_JOURNAL_ENTRY_BYTES,
                             static_cast<std::uint32_t>(after.size()));
}

// Both ranges end exactly at their file's length: 1100 + 40 = 1140 in the data file and 6144 +
// 2048 = 8192 in the key file. The checksums are arbitrary values that only have to come back
// unchanged.
const std::vector<TJournalAfterRange> kLeaves = {{DK_JOURNAL_DATA_FILE, 40, 1100, 0x01020304u},
                                                 {DK_JOURNAL_KEY_FILE, 2048, 6144, 0xA0B0C0D0u}};

// The account of what the write leaves is reported through HasAfter and After and is not counted
// in Entries, so a journal with a kept range and an account has one entry.
TEST(JournalFormat, TheThirdLayoutSaysWhereItsEntriesBeginAndWhatTheWriteLeaves)
{
    struct Case3 {
        const char* name;
        std::function<Bytes()> make;
        TJournalFound found;
        std::size_t entries;
        bool hasAfter;
        // Left out by the cases in which everything behind the header is accepted, and by those
        // that are not a found write, where it is not compared.
        std::int64_t torn = 0;
    };
    const Case3 cases[] = {
        {"entries behind the header, then what the write leaves",
         [] {
             Bytes j = Journal3(DK_JOURNAL_HEADER3_BYTES);
             AddAfter(j, 1, 1140, kLeaves);
             return j;
         },
         TJournalFound::Write, 1, true},
        {"entries behind an earlier journal's bytes", [] { return Journal3(1024); }, TJournalFound::Write, 1, false},
        {"what the write leaves between two kept ranges",
         [] {
             Bytes j = Journal3(512);
             AddAfter(j, 1, 1140, kLeaves);
             // Number 2 follows the account's number 1. Were the account left out of the count,
             // this entry would be out of order and put down as torn.
             AddEntry(j, kNonce, 2, DK_JOURNAL_KEY_FILE, 2048, 2048, 0xBB);
             return j;
         },
         TJournalFound::Write, 2, true},
        {"a torn account of what the write leaves",
         [] {
             Bytes j = Journal3(DK_JOURNAL_HEADER3_BYTES);
             AddAfter(j, 1, 1140, kLeaves);
             // The byte lies in the last range of the account. One wrong byte there discards the
             // whole entry, the intact first range with it, while the kept range in front still
             // stands.
             j[j.size() - 3] ^= 1;
             return j;
         },
         TJournalFound::Write, 1, false,
         std::int64_t(DK_JOURNAL_ENTRY_BYTES + DK_JOURNAL_AFTER_HEAD_BYTES + 2 * DK_JOURNAL_AFTER_RANGE_BYTES)},
        {"entries that begin inside the header",
         [] {
             Bytes j = Journal3(DK_JOURNAL_HEADER3_BYTES);
             // The header is stored a second time, now naming 40, which is inside its own 48
             // bytes. Journal3(40) could not build this, as its buffer would be too short for the
             // header.
             DK_JournalStoreHeader3(j.data(), kDataLength, kKeyLength, kNonce, 40);
             return j;
         },
         TJournalFound::Unreadable, 0, false},
        {"a range beyond the length the write leaves its file",
         [] {
             Bytes j = Journal3(DK_JOURNAL_HEADER3_BYTES);
             // One byte short: the range ends at 1100 + 40 = 1140. The entry's checksum is right,
             // so this is no torn end but a statement that cannot be true.
             AddAfter(j, 1, 1139, kLeaves);
             return j;
         },
         TJournalFound::Unreadable, 0, false},
        {"two accounts of what the write leaves",
         [] {
             Bytes j = Journal3(DK_JOURNAL_HEADER3_BYTES);
             AddAfter(j, 1, 1140, kLeaves);
             // The second account is whole and numbered in order, so it is refused for being a
             // second one and not for any damage.
             AddAfter(j, 2, 1140, kLeaves);
             return j;
         },
         TJournalFound::Unreadable, 0, false},
        {"header torn", [] { Bytes j = Journal3(DK_JOURNAL_HEADER3_BYTES); j[40] ^= 1; return j; },
         TJournalFound::Nothing, 0, false},
    };
    for (const Case3& c : cases) {
        const Bytes j = c.make();
        const TJournalContents got = DK_JournalRead(j.data(), j.size());
        EXPECT_EQ(got.Found, c.found) << c.name;
        EXPECT_EQ(got.Entries.size(), c.entries) << c.name;
        EXPECT_EQ(got.HasAfter, c.hasAfter) << c.name;
        // Both sides are asked so that a wrong result, already reported above, does not lead on
        // into fields that hold nothing for it.
        if (c.found != TJournalFound::Write || got.Found != TJournalFound::Write) continue;
        EXPECT_EQ(got.Layout, 3) << c.name;
        EXPECT_EQ(got.Nonce, kNonce) << c.name;
        EXPECT_EQ(got.TornBytes, c.torn) << c.name;
        // An ASSERT leaves the whole test, not just this case; it is needed here because the next
        // lines index the first entry.
        ASSERT_FALSE(got.Entries.empty()) << c.name;
        EXPECT_EQ(got.Entries[0].Offset, 100) << c.name;
        EXPECT_EQ(j[got.Entries[0].At], 0xAA) << c.name;
        if (!c.hasAfter || !got.HasAfter) continue;
        EXPECT_EQ(got.AfterDataLength, 1140) << c.name;
        EXPECT_EQ(got.AfterKeyLength, kKeyLength) << c.name;
        ASSERT_EQ(got.After.size(), kLeaves.size()) << c.name;
        for (std::size_t i = 0; i < kLeaves.size(); ++i) {
            EXPECT_EQ(got.After[i].File, kLeaves[i].File) << c.name;
            EXPECT_EQ(got.After[i].Count, kLeaves[i].Count) << c.name;
            EXPECT_EQ(got.After[i].Offset, kLeaves[i].Offset) << c.name;
            EXPECT_EQ(got.After[i].Crc, kLeaves[i].Crc) << c.name;
        }
    }
    const Bytes undoing = Journal3(DK_JOURNAL_HEADER3_BYTES, true);
    EXPECT_TRUE(DK_JournalRead(undoing.data(), undoing.size()).Undoing);
    // The header ends at 48 and the entries begin at 64, so 16 bytes of filler lie between, which
    // the reader must step over.
    const Bytes plain = Journal3(64);
    EXPECT_FALSE(DK_JournalRead(plain.data(), plain.size()).Undoing);
}

// An emptied header keeps its generation and, while the files of finished writes are not synced,
// the end of their journals behind it and the system start they were written in; one wiped by an
// older build has neither.
TEST(JournalFormat, AnEmptiedHeaderCarriesTheEndOfTheJournalsWhoseFilesWereNotSynced)
{
    std::uint8_t h[DK_JOURNAL_HEADER_BYTES];
    DK_JournalStoreEmptied(h, 42, 3000, 77);
    // An emptied header must not pass for a journal that is still to be played back, though it
    // holds a generation and an end.
    EXPECT_FALSE(DK_JournalMarked(h, sizeof h));
    EXPECT_EQ(DK_JournalEmptiedGeneration(h, sizeof h), 42u);
    EXPECT_EQ(DK_JournalEmptiedUnsyncedEnd(h, sizeof h), 3000);
    EXPECT_EQ(DK_JournalEmptiedBoot(h, sizeof h), 77u);
    // With an end of 0 the system start is not given back either, although 77 was passed in: it
    // has a meaning only together with journals that are not synced.
    DK_JournalStoreEmptied(h, 44, 0, 77);
    EXPECT_EQ(DK_JournalEmptiedUnsyncedEnd(h, sizeof h), 0);
    EXPECT_EQ(DK_JournalEmptiedBoot(h, sizeof h), 0u) << "no journals, no start";
    // Stored again with an end and a start, so that the zeros below come from the short lengths
    // and not from what the header holds.
    DK_JournalStoreEmptied(h, 46, 3000, 77);
    // A length that stops before a field makes the answer 0: 16 bytes do not reach the whole end,
    // nor 24 the whole system start.
    EXPECT_EQ(DK_JournalEmptiedUnsyncedEnd(h, 16), 0);
    EXPECT_EQ(DK_JournalEmptiedBoot(h, 24), 0u);
}

// The current layout: a journal begins with a copy of its write's header, and its entry of what the
// write leaves carries the bytes. kRedoData is what it writes at 1100 of the data file (which it
// leaves 1140 long), kRedoNode the key file's node at 2048.
constexpr std::uint32_t kRedoData = 40;
constexpr std::uint64_t kBoot = 0xB007B007u;

// Like AddEntry, but with given bytes in place of a fill and with the offset 0. The bytes may be
// empty, as they are for DK_JOURNAL_REVOKE; the entry is then its head alone.
void AddBytesEntry(Bytes& j, std::uint64_t nonce, std::uint32_t number, std::uint32_t file, const Bytes& bytes)
{
    const std::size_t at = j.size();
    j.resize(at + DK_JOURNAL_ENTRY_BYTES);
    j.insert(j.end(), bytes.begin(), bytes.end());
    DK_JournalStoreEntryHead(j.data() + at, nonce, number, file, 0, j.data() + at + DK_JOURNAL_ENTRY_BYTES,
                             static_cast<std::uint32_t>(bytes.size()));
}

// Builds the bytes of a DK_JOURNAL_REDO entry: the lengths first, then each range with its bytes.
// The order of the two calls decides which range comes back as After[0] and which as After[1].
Bytes Redo(std::int64_t dataLength, std::uint8_t fill)
{
    TJournalBytes r;
    DK_JournalStoreRedo(r, dataLength, kKeyLength);
    const Bytes data(kRedoData, fill);
    // One more than the data's fill, so a reader that mixed up the two ranges would be caught: a
    // fill of 0x31 gives a node of 0x32.
    const Bytes node(2048, static_cast<std::uint8_t>(fill + 1));
    DK_JournalStoreRedoRange(r, DK_JOURNAL_DATA_FILE, 1100, data.data(), kRedoData);
    DK_JournalStoreRedoRange(r, DK_JOURNAL_KEY_FILE, 2048, node.data(), 2048);
    return Bytes(r.begin(), r.end());
}

// Puts a write's journal at `at` of j: the copy of its header, 10 bytes of the data file kept, then
// (leaves) what it leaves, its bytes of fill. The end of the journal.
std::int64_t AddJournal4(Bytes& j, std::int64_t at, std::uint64_t nonce, bool leaves, std::uint8_t fill = 0x31,
                         std::uint64_t prev = 0, std::uint64_t head = 0)
{
    // Fills any gap up to the journal with 0x5A. at must not lie before the end of j, or what is
    // already there would be cut off or written over.
    j.resize(static_cast<std::size_t>(at) + DK_JOURNAL_HEADER4_BYTES, 0x5A);
    DK_JournalStoreHeader4(j.data() + at, kDataLength, kKeyLength, nonce, at, kBoot, false, prev, head);
    // Each journal counts its entries from 0 again.
    AddEntry(j, nonce, 0, DK_JOURNAL_DATA_FILE, 100, 10, 0xAA);
    if (leaves) AddBytesEntry(j, nonce, 1, DK_JOURNAL_REDO, Redo(1140, fill));
    // The end as it is, not aligned; a caller that puts another journal behind this one must pass
    // it through DK_JournalAligned first.
    return static_cast<std::int64_t>(j.size());
}

// The running write's header at the front, its journal at `at`.
Bytes Journal4(std::int64_t at, bool leaves, bool undoing = false)
{
    Bytes j(DK_JOURNAL_HEADER4_BYTES);
    // Only this front header takes the undoing flag; the copy that AddJournal4 puts at the start
    // of the journal says false.
    DK_JournalStoreHeader4(j.data(), kDataLength, kKeyLength, kNonce, at, kBoot, undoing);
    if (static_cast<std::int64_t>(j.size()) < at) j.resize(static_cast<std::size_t>(at), 0x5A);
    AddJournal4(j, at, kNonce, leaves);
    return j;
}

// The front header says where the journal begins, and the copy there must confirm it. A missing or
// foreign copy gives Nothing, while a whole header or entry that breaks the layout's rules gives
// Unreadable.
TEST(JournalFormat, TheCurrentLayoutBeginsEachJournalWithItsHeaderAndHoldsWhatTheWriteLeaves)
{
    struct Case4 {
        const char* name;
        std::function<Bytes()> make;
        TJournalFound found;
        bool leaves;
        std::int64_t torn = 0;
    };
    const Case4 cases[] = {
        {"a journal at the front", [] { return Journal4(DK_JOURNAL_FRONT, true); }, TJournalFound::Write, true},
        {"a journal behind earlier ones", [] { return Journal4(1536, true); }, TJournalFound::Write, true},
        {"a journal that does not say what its write leaves", [] { return Journal4(512, false); },
         TJournalFound::Write, false},
        {"no copy of the header where its journal begins",
         [] {
             Bytes j = Journal4(1024, true);
             // The front header stays whole; the flipped byte is in the copy at 1024. The header
             // alone is not enough for the write to be taken.
             j[1024 + 9] ^= 1;
             return j;
         },
         TJournalFound::Nothing, false},
        {"another write's journal where this one's begins",
         [] {
             Bytes j(DK_JOURNAL_HEADER4_BYTES);
             DK_JournalStoreHeader4(j.data(), kDataLength, kKeyLength, kNonce, 1024, kBoot);
             // Both headers are whole and name the same place, so the nonces alone, one apart,
             // show that the journal there is not this write's.
             AddJournal4(j, 1024, kNonce + 1, true);
             return j;
         },
         TJournalFound::Nothing, false},
        {"a journal off the grid",
         [] {
             Bytes j = Journal4(1024, true);
             // Only the front header is changed. It is intact but names 1000, where no journal can
             // begin, so the answer is Unreadable and not Nothing.
             DK_JournalStoreHeader4(j.data(), kDataLength, kKeyLength, kNonce, 1000, kBoot);
             return j;
         },
         TJournalFound::Unreadable, false},
        {"a range beyond the length the write leaves its file",
         [] {
             Bytes j = Journal4(DK_JOURNAL_FRONT, false);
             AddBytesEntry(j, kNonce, 1, DK_JOURNAL_REDO, Redo(1139, 0x31));
             return j;
         },
         TJournalFound::Unreadable, false},
        {"a range longer than the entry",
         [] {
             Bytes j = Journal4(DK_JOURNAL_FRONT, false);
             Bytes r = Redo(1140, 0x31);
             // The byte is taken off before the entry is made, so the checksum fits the shortened
             // bytes. What is wrong is inside: the node's range claims 2048 bytes and 2047 are
             // left.
             r.resize(r.size() - 1);
             AddBytesEntry(j, kNonce, 1, DK_JOURNAL_REDO, r);
             return j;
         },
         TJournalFound::Unreadable, false},
        {"an account by checksums, which this layout never writes",
         [] {
             Bytes j = Journal4(DK_JOURNAL_FRONT, false);
             Bytes after;
             DK_JournalStoreAfter(after, 1140, kKeyLength, kLeaves);
             // The account is valid in itself, with the same ranges the third layout accepts; only
             // its kind is out of place in a journal of this layout.
             AddBytesEntry(j, kNonce, 1, DK_JOURNAL_AFTER, after);
             return j;
         },
         TJournalFound::Unreadable, false},
        {"what the write leaves, taken back as it went on",
         [] {
             Bytes j = Journal4(DK_JOURNAL_FRONT, true);
             // The redo entry stays in the journal, whole; this later entry cancels it, so the
             // write is found with its kept range but without anything it leaves.
             AddBytesEntry(j, kNonce, 2, DK_JOURNAL_REVOKE, {});
             return j;
         },
         TJournalFound::Write, false},
        {"taken back with nothing said",
         [] {
             Bytes j = Journal4(DK_JOURNAL_FRONT, false);
             AddBytesEntry(j, kNonce, 1, DK_JOURNAL_REVOKE, {});
             return j;
         },
         TJournalFound::Unreadable, false},
        {"said again after it was taken back",
         [] {
             Bytes j = Journal4(DK_JOURNAL_FRONT, true);
             AddBytesEntry(j, kNonce, 2, DK_JOURNAL_REVOKE, {});
             // The number 3 is in order and the bytes are good. A second account is refused even
             // though the first no longer counts.
             AddBytesEntry(j, kNonce, 3, DK_JOURNAL_REDO, Redo(1140, 0x31));
             return j;
         },
         TJournalFound::Unreadable, false},
        {"a torn account of what the write leaves",
         [] {
             Bytes j = Journal4(DK_JOURNAL_FRONT, true);
             // The byte is in the node at the end of the entry. The expected torn size is the
             // entry's head, the account's head, two range heads and 40 + 2048 bytes of data.
             j[j.size() - 5] ^= 1;
             return j;
         },
         TJournalFound::Write, false,
         std::int64_t(DK_JOURNAL_ENTRY_BYTES + DK_JOURNAL_AFTER_HEAD_BYTES + 2 * DK_JOURNAL_REDO_RANGE_BYTES +
                      kRedoData + 2048)},
    };
    for (const Case4& c : cases) {
        const Bytes j = c.make();
        const TJournalContents got = DK_JournalRead(j.data(), j.size());
        EXPECT_EQ(got.Found, c.found) << c.name;
        EXPECT_EQ(got.AfterBytes, c.leaves) << c.name;
        if (c.found != TJournalFound::Write || got.Found != TJournalFound::Write) continue;
        EXPECT_EQ(got.Layout, 4) << c.name;
        EXPECT_EQ(got.Nonce, kNonce) << c.name;
        EXPECT_EQ(got.Boot, kBoot) << c.name;
        EXPECT_EQ(got.TornBytes, c.torn) << c.name;
        // One in each found case: the redo and revoke entries are not ranges to put back and do
        // not show up here.
        ASSERT_EQ(got.Entries.size(), 1u) << c.name;
        EXPECT_EQ(j[got.Entries[0].At], 0xAA) << c.name;
        if (!c.leaves || !got.AfterBytes) continue;
        EXPECT_EQ(got.AfterDataLength, 1140) << c.name;
        ASSERT_EQ(got.After.size(), 2u) << c.name;
        EXPECT_EQ(got.After[0].Offset, 1100) << c.name;
        EXPECT_EQ(got.After[0].Count, kRedoData) << c.name;
        // For a range of what the write leaves, At leads straight to its bytes in the buffer, past
        // the range's own head.
        EXPECT_EQ(j[got.After[0].At], 0x31) << c.name;
        EXPECT_EQ(j[got.After[0].At + kRedoData - 1], 0x31) << c.name;
        EXPECT_EQ(got.After[1].File, DK_JOURNAL_KEY_FILE) << c.name;
        EXPECT_EQ(j[got.After[1].At], 0x32) << c.name;
        EXPECT_EQ(j[got.After[1].At + 2047], 0x32) << c.name;
        // These journals run to the end of the buffer, so nothing may be left over behind End.
        EXPECT_EQ(got.End, static_cast<std::int64_t>(j.size())) << c.name;
    }
    // The journal's own copy of the header says false here, so the flag can only come from the
    // front header.
    const Bytes undoing = Journal4(512, true, true);
    EXPECT_TRUE(DK_JournalRead(undoing.data(), undoing.size()).Undoing);
}

// The journals of finished writes lie one behind the other from the front, each at the aligned end
// of the one before; they are taken only when every one up to the given place is whole.
TEST(JournalFormat, TheJournalsOfFinishedWritesAreFoundOnlyWholeAndInOrder)
{
    // The front header is left zero: the scan is told where to stop by its caller and needs no
    // running write.
    Bytes j(DK_JOURNAL_HEADER4_BYTES, 0);
    const std::int64_t second = DK_JournalAligned(AddJournal4(j, DK_JOURNAL_FRONT, 11, true, 0x41));
    const std::int64_t third = DK_JournalAligned(AddJournal4(j, second, 12, true, 0x51));
    // The third journal keeps a range but has no account of what it leaves, so it cannot count as
    // a finished write.
    AddJournal4(j, third, 13, false);
    const auto scan = [](const Bytes& bytes, std::int64_t until) {
        return DK_JournalScanChain(kwtest::JournalReaderOf(bytes), static_cast<std::int64_t>(bytes.size()), until);
    };
    const TJournalChain both = scan(j, third);
    ASSERT_TRUE(both.Whole);
    ASSERT_EQ(both.Journals.size(), 2u);
    EXPECT_EQ(both.Journals[0].Nonce, 11u);
    EXPECT_EQ(j[both.Journals[0].After[0].At], 0x41);
    EXPECT_EQ(both.Journals[1].Nonce, 12u);
    EXPECT_EQ(j[both.Journals[1].After[1].At], 0x52);
    // The scan stops at the given place: until second it takes the first journal alone, although a
    // whole one follows.
    EXPECT_EQ(scan(j, second).Journals.size(), 1u);
    EXPECT_TRUE(scan(j, DK_JOURNAL_FRONT).Whole) << "none";
    EXPECT_FALSE(scan(j, third + DK_JOURNAL_ALIGN).Whole) << "a place no journal ends at";
    EXPECT_FALSE(scan(j, third + DK_JOURNAL_ALIGN * 16).Whole) << "the running write's journal is no finished one";
    Bytes torn = j;
    torn[static_cast<std::size_t>(second) + 200] ^= 1;
    EXPECT_FALSE(scan(torn, third).Whole) << "a torn journal in the middle";
    // The damage lies behind the place asked for, so it does not spoil the answer for the journal
    // in front.
    EXPECT_TRUE(scan(torn, second).Whole) << "the one in front of it";
}

// An emptied header that names linked journals carries their head; one written over it (by this
// build or an older one, whose emptied header is shorter) names none.
TEST(JournalFormat, AnEmptiedHeaderNamesTheHeadOfLinkedJournalsOnlyWhole)
{
    std::uint8_t h[DK_JOURNAL_LINKED_BYTES];
    DK_JournalStoreEmptiedLinked(h, 42, 3000, 77, 0xABCDEF01u);
    EXPECT_FALSE(DK_JournalMarked(h, sizeof h));
    EXPECT_EQ(DK_JournalEmptiedHead(h, sizeof h), 0xABCDEF01u);
    EXPECT_EQ(DK_JournalEmptiedGeneration(h, sizeof h), 42u);
    EXPECT_EQ(DK_JournalEmptiedUnsyncedEnd(h, sizeof h), 3000);
    EXPECT_EQ(DK_JournalEmptiedBoot(h, sizeof h), 77u);
    EXPECT_EQ(DK_JournalEmptiedHead(h, 40), 0u) << "cut short";
    std::uint8_t older[DK_JOURNAL_LINKED_BYTES];
    // The copy keeps the linked header's last bytes when the shorter header is stored over its
    // front. Those leftovers must not be read as a head that the new header never named.
    std::memcpy(older, h, sizeof h);
    DK_JournalStoreEmptied(older, 44, 3000, 77);
    EXPECT_EQ(DK_JournalEmptiedHead(older, sizeof older), 0u) << "a shorter emptied header over it";
    std::uint8_t flipped[DK_JOURNAL_LINKED_BYTES];
    std::memcpy(flipped, h, sizeof h);
    flipped[33] ^= 1;
    EXPECT_EQ(DK_JournalEmptiedHead(flipped, sizeof flipped), 0u) << "a damaged head";
}

// Linked journals are followed from the front, each naming the one before: the finished writes in
// order, a write that did not finish ends them, and what lies behind belongs to them only if named.
// A copy of a header of theirs behind where the walk ended means one in the middle is damaged.
TEST(JournalFormat, LinkedJournalsAreFollowedByTheirNamesAndADamagedOneInTheMiddleIsFound)
{
    constexpr std::uint64_t kHead = 11;
    // Three journals of finished writes from the front, then one that did not finish.
    const auto make = [](bool lastFinished) {
        Bytes j(DK_JOURNAL_HEADER4_BYTES, 0);
        std::int64_t at = DK_JOURNAL_FRONT;
        std::uint64_t prev = 0;
        for (std::uint64_t n = kHead; n < kHead + 4; ++n) {
            // Nonces 11, 12 and 13 always say what they leave; 14 does so only when lastFinished
            // is set, and without it counts as unfinished.
            const bool leaves = n < kHead + 3 || lastFinished;
            // The fill follows the nonce, so each journal's bytes tell which write they are from:
            // nonce 11 gives 0x4B for the data and 0x4C for the node. The first journal names 0 as
            // the one before it.
            at = DK_JournalAligned(AddJournal4(j, at, n, leaves, static_cast<std::uint8_t>(0x40 + n), prev, kHead));
            prev = n;
        }
        return j;
    };
    const Bytes unfinished = make(false);
    const Bytes finished = make(true);
    struct TLinkedCase {
        const char* Name;
        Bytes Journal;
        std::uint64_t Head;
        std::size_t Finished;
        std::uint64_t Last;  // the nonce of the one that did not finish, 0 for none
        bool Broken;
    };
    // Takes the journal by value, so the flip leaves the shared one whole for the other cases.
    const auto withFlip = [](Bytes j, std::size_t at) {
        j[at] ^= 0x10;
        return j;
    };
    const std::int64_t second =
        DK_JournalScanLinked(kwtest::JournalReaderOf(finished), static_cast<std::int64_t>(finished.size()), kHead).Journals.at(1).JournalAt;
    Bytes stale = finished;  // behind them, the journal of another run of linked journals
    // Its head is 97 and not 11, so it is taken for leftovers of another run and does not make
    // this one broken.
    AddJournal4(stale, DK_JournalAligned(static_cast<std::int64_t>(stale.size())), 99, true, 0x31, 98, 97);
    Bytes unnamed = finished;  // behind them, one of theirs that names a write not among them
    // Its head is 11, so it claims to belong to these, but it names 19 as the one before, which is
    // not there. The four in front are still returned, with Broken set.
    AddJournal4(unnamed, DK_JournalAligned(static_cast<std::int64_t>(unnamed.size())), 20, true, 0x31, 19, kHead);
    // With a damaged entry the header still names the write, so it comes back as Last; with a
    // damaged header it cannot be named and Last is nothing. Both are Broken only because later
    // journals with the head 11 lie behind. Damage in the very last one looks the same as a write
    // that did not finish.
    const TLinkedCase cases[] = {
        {"three finished, the fourth not", unfinished, kHead, 3, kHead + 3, false},
        {"four finished", finished, kHead, 4, 0, false},
        {"another head", finished, kHead + 1, 0, 0, false},
        {"another run's journal behind them", stale, kHead, 4, 0, false},
        {"one of theirs behind them that names another", unnamed, kHead, 4, 0, true},
        {"the first one's entry damaged", withFlip(finished, DK_JOURNAL_FRONT + 200), kHead, 0, kHead, true},
        {"the second one's header damaged", withFlip(finished, static_cast<std::size_t>(second) + 9), kHead, 1, 0,
         true},
        {"the last one's entry damaged", withFlip(unfinished, unfinished.size() - 5), kHead, 3, kHead + 3, false},
    };
    for (const TLinkedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TJournalLinked got = DK_JournalScanLinked(kwtest::JournalReaderOf(c.Journal), static_cast<std::int64_t>(c.Journal.size()), c.Head);
        EXPECT_FALSE(got.ReadFailed);
        EXPECT_EQ(got.Broken, c.Broken);
        ASSERT_EQ(got.Journals.size(), c.Finished);
        for (std::size_t k = 0; k < got.Journals.size(); ++k) {
            EXPECT_EQ(got.Journals[k].Nonce, kHead + k);
            EXPECT_EQ(c.Journal[got.Journals[k].After[0].At], 0x40 + kHead + k);
        }
        // The nonce is compared only if something was found; otherwise 0 stands for none, which no
        // journal here has as its nonce.
        EXPECT_EQ(got.Last.Found == TJournalFound::Nothing ? 0 : got.Last.Nonce, c.Last);
    }
}

// A process of an older build leaves journals without checksums: they are still played back.
TEST(JournalFormat, AJournalOfTheFirstLayoutIsRead)
{
    // A 32-byte header, a 16-byte entry head and the entry's 4 bytes. The bytes are set by hand,
    // lowest byte first, and the rest stay zero.
    Bytes j(32 + 16 + 4, 0);
    std::memcpy(j.data(), "KWJ1", 4);
    // 0xE8 + 0x03 * 256 = 232 + 768 = 1000.
    j[8] = 0xE8;  // data length 1000
    j[9] = 0x03;
    // The second byte of its field, so 0x20 * 256 = 8192.
    j[17] = 0x20;  // key length 8192
    j[32 + 4] = 4;   // data file, 4 bytes at 96
    j[32 + 8] = 96;
    const TJournalContents got = DK_JournalRead(j.data(), j.size());
    EXPECT_EQ(got.Found, TJournalFound::Write);
    EXPECT_EQ(got.Layout, 1);
    ASSERT_EQ(got.Entries.size(), 1u);
    EXPECT_EQ(got.Entries[0].Offset, 96);
    EXPECT_EQ(got.DataLength, 1000);
    EXPECT_EQ(got.KeyLength, 8192);
}

// The checksum is CRC-32C: its check value over "123456789", and the published values of 32
// zero bytes and 32 bytes of 0xFF (long enough for the processor's eight-byte steps).
TEST(JournalFormat, ChecksumIsCrc32c)
{
    const std::string text = "123456789";
    EXPECT_EQ(DK_Crc32c(0, text.data(), text.size()), 0xE3069283u);
    // A checksum can be carried on: the result for the first 4 bytes, passed in as the start for
    // the other 5, gives the same value as all 9 at once.
    EXPECT_EQ(DK_Crc32c(DK_Crc32c(0, text.data(), 4), text.data() + 4, 5), 0xE3069283u);
    const std::vector<std::uint8_t> zeros(32, 0x00), ones(32, 0xFF);
    EXPECT_EQ(DK_Crc32c(0, zeros.data(), zeros.size()), 0x8A9136AAu);
    EXPECT_EQ(DK_Crc32c(0, ones.data(), ones.size()), 0x62A8AB43u);
}

// Long pieces are checksummed in lanes side by side and joined: the same value as byte by byte,
// at lengths around the lanes' rounds and from an address off the eight-byte grid.
TEST(JournalFormat, LongChecksumsEqualByteByByte)
{
    // Just enough for the longest piece from the later start: 1 + 4199 = 4200.
    std::vector<std::uint8_t> bytes(4200);
    // A fixed start gives the same bytes on every run. It must not be 0, since the shifts and XORs
    // below would then give nothing but zeros.
    std::uint32_t x = 2463534242u;
    for (std::uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    // 768, 1536 and 2304 are one, two and three times 768; the lengths one off them leave a piece
    // too short for another round or a single byte over.
    for (const std::size_t count : {767u, 768u, 769u, 1535u, 1536u, 2048u, 2076u, 2304u, 4199u})
        for (const std::size_t from : {0u, 1u}) {
            // Both ways start from the same nonzero value, so the joining of the lanes is also
            // tested when a checksum is being carried on.
            std::uint32_t single = 0x5EEDu;
            for (std::size_t i = 0; i < count; ++i) single = DK_Crc32c(single, bytes.data() + from + i, 1);
            EXPECT_EQ(DK_Crc32c(0x5EEDu, bytes.data() + from, count), single) << count << " bytes from " << from;
        }
}

}  // namespace
