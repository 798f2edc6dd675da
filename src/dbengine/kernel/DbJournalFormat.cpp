#include "kernel/DbJournalFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kernel/DbKernelRecords.h"
#include "kernel/DbKeyFile.h"

namespace kw {

namespace {

constexpr std::uint8_t kMagic[4] = {'K', 'W', 'J', '4'};
constexpr std::uint8_t kThirdMagic[4] = {'K', 'W', 'J', '3'};
constexpr std::uint8_t kSecondMagic[4] = {'K', 'W', 'J', '2'};
constexpr std::uint8_t kFirstMagic[4] = {'K', 'W', 'J', '1'};
constexpr std::size_t kFirstEntryBytes = 16;  // file, count, offset

// The longest file of each kind: a length beyond it is no length the writer can have seen.
constexpr std::int64_t kLongestData = DK_MAX_DATA_FILE;
constexpr std::int64_t kLongestKey = std::int64_t(KeyFileType3::kLastNode + 1) * kKeyNodeSize;

std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        table[i] = c;
    }
    return table;
}

void Store64(std::uint8_t* p, std::uint64_t v)
{
    StoreU32(p, static_cast<std::uint32_t>(v));
    StoreU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint64_t Load64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(LoadU32(p)) | static_cast<std::uint64_t>(LoadU32(p + 4)) << 32;
}

std::uint32_t HeaderCrc(const std::uint8_t* header, std::size_t size)
{
    return DK_Crc32c(0, header + 8, size - 8);
}

// The piece of a journal read at a time when it is searched for copies of headers (a multiple of
// DK_JOURNAL_ALIGN).
constexpr std::int64_t kLargestScan = std::int64_t(1) << 20;

// Where a header of the current layout may put its entries: no writer goes beyond this.
constexpr std::int64_t kFarthestEntries = std::int64_t(1) << 40;

std::uint32_t EntryCrc(std::uint64_t nonce, const std::uint8_t* head, const std::uint8_t* bytes, std::uint32_t count)
{
    // The nonce, then the head's file, count and offset, then its number: in one piece (a write
    // keeps many short ranges, each an entry of its own).
    std::uint8_t seed[28];
    Store64(seed, nonce);
    std::memcpy(seed + 8, head, 16);
    std::memcpy(seed + 24, head + 20, 4);
    const std::uint32_t crc = DK_Crc32c(0, seed, sizeof seed);
    return DK_Crc32c(crc, bytes, count);
}

// Whether a range of a file lies within the length the header gives it.
bool Fits(const TJournalContents& c, std::uint32_t file, std::int64_t offset, std::uint32_t count)
{
    const std::int64_t length = file == DK_JOURNAL_DATA_FILE ? c.DataLength : c.KeyLength;
    return offset >= 0 && offset <= length && std::int64_t(count) <= length - offset;
}

bool LengthsPossible(const TJournalContents& c)
{
    return c.DataLength >= 0 && c.DataLength <= kLongestData && c.KeyLength >= 0 && c.KeyLength <= kLongestKey;
}

// Reads exactly count bytes at offset; false when the file ends first or cannot be read
// (failed tells which).
bool ReadWhole(const TJournalReader& read, std::int64_t offset, std::uint8_t* into, std::size_t count, bool& failed)
{
    const std::int64_t got = read(offset, into, count);
    if (got < 0) failed = true;
    return got == static_cast<std::int64_t>(count);
}

// The first layout: entries until one is cut short or makes no sense (no checksums to tell more).
void ReadFirstLayout(const TJournalReader& read, std::int64_t size, TJournalContents& c)
{
    std::int64_t at = DK_JOURNAL_HEADER_BYTES;
    std::uint8_t head[kFirstEntryBytes];
    while (at + std::int64_t(kFirstEntryBytes) <= size) {
        if (!ReadWhole(read, at, head, sizeof head, c.ReadFailed)) break;
        const TJournalEntry e{LoadU32(head), LoadU32(head + 4), static_cast<std::int64_t>(Load64(head + 8)),
                              at + std::int64_t(kFirstEntryBytes)};
        if (e.File > DK_JOURNAL_KEY_FILE || e.Count > DK_JOURNAL_LARGEST_ENTRY || e.Count > size - e.At ||
            !Fits(c, e.File, e.Offset, e.Count))
            break;
        c.Entries.push_back(e);
        at = e.At + e.Count;
    }
    c.TornBytes = size - at;
}

#if defined(__x86_64__)
// The processor's own CRC-32C instruction (SSE 4.2), eight bytes a step: the journal checksums
// every byte a write keeps (key nodes of 2 KiB above all). Each step waits for the one before it,
// so longer pieces go in rounds of three lanes of kCrcLane bytes run side by side; a lane's register
// is carried over the lanes after it (CrcShift) and the three joined.
constexpr std::size_t kCrcLane = 256;

__attribute__((target("sse4.2"))) std::uint32_t Crc32cSteps(std::uint32_t crc, const std::uint8_t* p,
                                                             std::size_t count)
{
    std::uint64_t c = crc;
    for (; count >= 8; count -= 8, p += 8) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        c = __builtin_ia32_crc32di(c, v);
    }
    auto c32 = static_cast<std::uint32_t>(c);
    for (; count > 0; --count) c32 = __builtin_ia32_crc32qi(c32, *p++);
    return c32;
}

// The register (no inversions) after kCrcLane zero bytes, from any register: the step is linear,
// so a table per byte of the register holds it.
struct TCrcShift {
    std::array<std::array<std::uint32_t, 256>, 4> Table;
    std::uint32_t operator()(std::uint32_t crc) const
    {
        return Table[0][crc & 0xFF] ^ Table[1][(crc >> 8) & 0xFF] ^ Table[2][(crc >> 16) & 0xFF] ^ Table[3][crc >> 24];
    }
};

const TCrcShift& CrcShift()
{
    static const TCrcShift shift = [] {
        TCrcShift s{};
        static constexpr std::uint8_t kZeros[kCrcLane] = {};
        std::array<std::uint32_t, 32> bit{};
        for (int i = 0; i < 32; ++i) bit[static_cast<std::size_t>(i)] = Crc32cSteps(1u << i, kZeros, kCrcLane);
        for (std::size_t k = 0; k < 4; ++k)
            for (std::uint32_t b = 0; b < 256; ++b) {
                std::uint32_t v = 0;
                for (std::size_t i = 0; i < 8; ++i)
                    if (b & (1u << i)) v ^= bit[8 * k + i];
                s.Table[k][b] = v;
            }
        return s;
    }();
    return shift;
}

__attribute__((target("sse4.2"))) std::uint32_t Crc32cByInstruction(std::uint32_t crc, const std::uint8_t* p,
                                                                     std::size_t count)
{
    if (count >= 3 * kCrcLane) {
        const TCrcShift& shift = CrcShift();
        for (; count >= 3 * kCrcLane; count -= 3 * kCrcLane, p += 3 * kCrcLane) {
            std::uint64_t a = crc, b = 0, c = 0;
            for (std::size_t i = 0; i < kCrcLane; i += 8) {
                std::uint64_t va, vb, vc;
                std::memcpy(&va, p + i, 8);
                std::memcpy(&vb, p + kCrcLane + i, 8);
                std::memcpy(&vc, p + 2 * kCrcLane + i, 8);
                a = __builtin_ia32_crc32di(a, va);
                b = __builtin_ia32_crc32di(b, vb);
                c = __builtin_ia32_crc32di(c, vc);
            }
            // Over a lane B, the register from r is its shift by B's length joined with B's own from 0.
            crc = shift(shift(static_cast<std::uint32_t>(a)) ^ static_cast<std::uint32_t>(b)) ^
                  static_cast<std::uint32_t>(c);
        }
    }
    return Crc32cSteps(crc, p, count);
}

bool HasCrcInstruction()
{
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}
#endif

}  // namespace

std::uint32_t DK_Crc32c(std::uint32_t crc, const void* bytes, std::size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    crc = ~crc;
#if defined(__x86_64__)
    if (HasCrcInstruction()) return ~Crc32cByInstruction(crc, p, count);
#endif
    static const std::array<std::uint32_t, 256> table = MakeCrcTable();
    for (std::size_t i = 0; i < count; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool DK_JournalMarked(const std::uint8_t* bytes, std::size_t size)
{
    // "KWJ": the magic of every layout without its digit.
    return size >= DK_JOURNAL_MARK_BYTES && std::memcmp(bytes, kMagic, DK_JOURNAL_MARK_BYTES) == 0;
}

void DK_JournalStoreEmptied(std::uint8_t* at, std::uint64_t generation, std::int64_t unsyncedEnd, std::uint64_t boot)
{
    std::memset(at, 0, DK_JOURNAL_HEADER_BYTES);
    Store64(at + 8, generation);
    Store64(at + 16, static_cast<std::uint64_t>(std::max<std::int64_t>(unsyncedEnd, 0)));
    Store64(at + 24, unsyncedEnd > 0 ? boot : 0);
}

namespace {
constexpr std::uint8_t kLinkedMagic[4] = {'K', 'W', 'J', 'O'};
}  // namespace

void DK_JournalStoreEmptiedLinked(std::uint8_t* at, std::uint64_t generation, std::int64_t unsyncedEnd,
                                  std::uint64_t boot, std::uint64_t head)
{
    std::memset(at, 0, DK_JOURNAL_LINKED_BYTES);
    DK_JournalStoreEmptied(at, generation, unsyncedEnd, boot);
    Store64(at + 32, head);
    std::memcpy(at + 40, kLinkedMagic, sizeof kLinkedMagic);
    StoreU32(at + 44, DK_Crc32c(0, at + 8, 36));
}

std::uint64_t DK_JournalEmptiedHead(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 48 || DK_JournalMarked(bytes, size) || std::memcmp(bytes + 40, kLinkedMagic, sizeof kLinkedMagic) != 0 ||
        LoadU32(bytes + 44) != DK_Crc32c(0, bytes + 8, 36) || DK_JournalEmptiedUnsyncedEnd(bytes, size) == 0)
        return 0;
    return Load64(bytes + 32);
}

std::uint64_t DK_JournalEmptiedBoot(const std::uint8_t* bytes, std::size_t size)
{
    return size >= 32 && DK_JournalEmptiedUnsyncedEnd(bytes, size) > 0 ? Load64(bytes + 24) : 0;
}

std::uint64_t DK_JournalEmptiedGeneration(const std::uint8_t* bytes, std::size_t size)
{
    return size >= 16 ? Load64(bytes + 8) : 0;
}

std::int64_t DK_JournalEmptiedUnsyncedEnd(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 24) return 0;
    const auto end = static_cast<std::int64_t>(Load64(bytes + 16));
    return end > 0 && end < kFarthestEntries ? end : 0;
}

void DK_JournalStoreHeader(std::uint8_t* at, std::int64_t dataLength, std::int64_t keyLength, std::uint64_t nonce)
{
    std::memcpy(at, kSecondMagic, sizeof kSecondMagic);
    Store64(at + 8, static_cast<std::uint64_t>(dataLength));
    Store64(at + 16, static_cast<std::uint64_t>(keyLength));
    Store64(at + 24, nonce);
    StoreU32(at + 4, HeaderCrc(at, DK_JOURNAL_HEADER_BYTES));
}

namespace {

// A header of the third (48 bytes) or the current layout (64 bytes, with the system start).
void StoreHeader(const std::uint8_t* magic, std::uint8_t* at, std::size_t bytes, std::int64_t dataLength,
                 std::int64_t keyLength, std::uint64_t nonce, std::int64_t entriesAt, bool undoing, std::uint64_t boot,
                 std::uint64_t prev = 0, std::uint32_t chain = 0)
{
    std::memcpy(at, magic, 4);
    Store64(at + 8, static_cast<std::uint64_t>(dataLength));
    Store64(at + 16, static_cast<std::uint64_t>(keyLength));
    Store64(at + 24, nonce);
    Store64(at + 32, static_cast<std::uint64_t>(entriesAt));
    Store64(at + 40, undoing ? 1 : 0);
    if (bytes == DK_JOURNAL_HEADER4_BYTES) {
        // The current layout's flag is 4 bytes: the id of the linked journals takes the other 4.
        StoreU32(at + 44, chain);
        Store64(at + 48, boot);
        Store64(at + 56, prev);
    }
    StoreU32(at + 4, HeaderCrc(at, bytes));
}

}  // namespace

void DK_JournalStoreHeader3(std::uint8_t* at, std::int64_t dataLength, std::int64_t keyLength, std::uint64_t nonce,
                            std::int64_t entriesAt, bool undoing)
{
    StoreHeader(kThirdMagic, at, DK_JOURNAL_HEADER3_BYTES, dataLength, keyLength, nonce, entriesAt, undoing, 0);
}

void DK_JournalStoreHeader4(std::uint8_t* at, std::int64_t dataLength, std::int64_t keyLength, std::uint64_t nonce,
                            std::int64_t journalAt, std::uint64_t boot, bool undoing, std::uint64_t prev,
                            std::uint64_t head)
{
    StoreHeader(kMagic, at, DK_JOURNAL_HEADER4_BYTES, dataLength, keyLength, nonce, journalAt, undoing, boot, prev,
                DK_JournalChainId(head));
}

void DK_JournalStoreRedo(TJournalBytes& out, std::int64_t dataLength, std::int64_t keyLength)
{
    const std::size_t at = out.size();
    out.resize(at + DK_JOURNAL_AFTER_HEAD_BYTES);
    Store64(out.data() + at, static_cast<std::uint64_t>(dataLength));
    Store64(out.data() + at + 8, static_cast<std::uint64_t>(keyLength));
}

void DK_JournalStoreRedoRange(TJournalBytes& out, std::uint32_t file, std::int64_t offset,
                              const std::uint8_t* bytes, std::uint32_t count)
{
    const std::size_t at = out.size();
    out.resize(at + DK_JOURNAL_REDO_RANGE_BYTES + count);
    StoreU32(out.data() + at, file);
    StoreU32(out.data() + at + 4, count);
    Store64(out.data() + at + 8, static_cast<std::uint64_t>(offset));
    std::memcpy(out.data() + at + DK_JOURNAL_REDO_RANGE_BYTES, bytes, count);
}

void DK_JournalStoreAfter(std::vector<std::uint8_t>& out, std::int64_t dataLength, std::int64_t keyLength,
                          const std::vector<TJournalAfterRange>& ranges)
{
    std::size_t at = out.size();
    out.resize(at + DK_JOURNAL_AFTER_HEAD_BYTES + ranges.size() * DK_JOURNAL_AFTER_RANGE_BYTES);
    Store64(out.data() + at, static_cast<std::uint64_t>(dataLength));
    Store64(out.data() + at + 8, static_cast<std::uint64_t>(keyLength));
    at += DK_JOURNAL_AFTER_HEAD_BYTES;
    for (const TJournalAfterRange& r : ranges) {
        StoreU32(out.data() + at, r.File);
        StoreU32(out.data() + at + 4, r.Count);
        Store64(out.data() + at + 8, static_cast<std::uint64_t>(r.Offset));
        StoreU32(out.data() + at + 16, r.Crc);
        at += DK_JOURNAL_AFTER_RANGE_BYTES;
    }
}

void DK_JournalStoreEntryHead(std::uint8_t* at, std::uint64_t nonce, std::uint32_t number, std::uint32_t file,
                              std::int64_t offset, const std::uint8_t* bytes, std::uint32_t count)
{
    StoreU32(at, file);
    StoreU32(at + 4, count);
    Store64(at + 8, static_cast<std::uint64_t>(offset));
    StoreU32(at + 20, number);
    StoreU32(at + 16, EntryCrc(nonce, at, bytes, count));
}

TJournalContents DK_JournalRead(const std::uint8_t* bytes, std::size_t size)
{
    return DK_JournalScan(
        [&](std::int64_t offset, std::uint8_t* into, std::size_t count) -> std::int64_t {
            if (offset < 0 || static_cast<std::uint64_t>(offset) >= size) return 0;
            const std::size_t n = std::min(count, size - static_cast<std::size_t>(offset));
            std::memcpy(into, bytes + offset, n);
            return static_cast<std::int64_t>(n);
        },
        static_cast<std::int64_t>(size));
}

namespace {

bool AfterLengths(const std::uint8_t* p, TJournalContents& c)
{
    c.AfterDataLength = static_cast<std::int64_t>(Load64(p));
    c.AfterKeyLength = static_cast<std::int64_t>(Load64(p + 8));
    return c.AfterDataLength >= 0 && c.AfterDataLength <= kLongestData && c.AfterKeyLength >= 0 &&
           c.AfterKeyLength <= kLongestKey;
}

bool FitsAfter(const TJournalContents& c, const TJournalAfterRange& r)
{
    const std::int64_t length = r.File == DK_JOURNAL_DATA_FILE ? c.AfterDataLength : c.AfterKeyLength;
    return r.File <= DK_JOURNAL_KEY_FILE && r.Offset >= 0 && r.Offset <= length && std::int64_t(r.Count) <= length - r.Offset;
}

// The bytes of a whole entry that says what the write leaves with checksums (DK_JOURNAL_AFTER);
// false when they describe nothing a writer leaves.
bool ReadAfter(const std::vector<std::uint8_t>& bytes, TJournalContents& c)
{
    if (bytes.size() < DK_JOURNAL_AFTER_HEAD_BYTES ||
        (bytes.size() - DK_JOURNAL_AFTER_HEAD_BYTES) % DK_JOURNAL_AFTER_RANGE_BYTES != 0 || !AfterLengths(bytes.data(), c))
        return false;
    for (std::size_t at = DK_JOURNAL_AFTER_HEAD_BYTES; at < bytes.size(); at += DK_JOURNAL_AFTER_RANGE_BYTES) {
        const std::uint8_t* p = bytes.data() + at;
        const TJournalAfterRange r{LoadU32(p), LoadU32(p + 4), static_cast<std::int64_t>(Load64(p + 8)),
                                   LoadU32(p + 16)};
        if (!FitsAfter(c, r)) return false;
        c.After.push_back(r);
    }
    c.HasAfter = true;
    return true;
}

// The same with the bytes (DK_JOURNAL_REDO), whose own bytes begin at `at` in the journal.
bool ReadRedo(const std::vector<std::uint8_t>& bytes, std::int64_t at, TJournalContents& c)
{
    if (bytes.size() < DK_JOURNAL_AFTER_HEAD_BYTES || !AfterLengths(bytes.data(), c)) return false;
    for (std::size_t pos = DK_JOURNAL_AFTER_HEAD_BYTES; pos < bytes.size();) {
        if (bytes.size() - pos < DK_JOURNAL_REDO_RANGE_BYTES) return false;
        const std::uint8_t* p = bytes.data() + pos;
        const TJournalAfterRange r{LoadU32(p), LoadU32(p + 4), static_cast<std::int64_t>(Load64(p + 8)), 0,
                                   at + static_cast<std::int64_t>(pos + DK_JOURNAL_REDO_RANGE_BYTES)};
        if (r.Count > bytes.size() - pos - DK_JOURNAL_REDO_RANGE_BYTES || !FitsAfter(c, r)) return false;
        c.After.push_back(r);
        pos += DK_JOURNAL_REDO_RANGE_BYTES + r.Count;
    }
    c.HasAfter = c.AfterBytes = true;
    return true;
}

// Reads a write's entries from `at` on (its header, of the second layout or later, checked):
// every whole one, up to the first that is not (torn, or another write's).
void ReadEntries(const TJournalReader& read, std::int64_t size, std::int64_t at, TJournalContents& c)
{
    const auto unreadable = [&c] {
        c.Found = TJournalFound::Unreadable;
        c.Entries.clear();
        c.HasAfter = c.AfterBytes = c.Revoked = false;
        c.After.clear();
    };
    std::vector<std::uint8_t> piece;
    std::uint32_t number = 0;
    while (at + std::int64_t(DK_JOURNAL_ENTRY_BYTES) <= size) {
        std::uint8_t head[DK_JOURNAL_ENTRY_BYTES];
        if (!ReadWhole(read, at, head, sizeof head, c.ReadFailed)) break;
        const TJournalEntry e{LoadU32(head), LoadU32(head + 4), static_cast<std::int64_t>(Load64(head + 8)),
                              at + std::int64_t(DK_JOURNAL_ENTRY_BYTES)};
        // A count no writer writes, or more than the file holds: not an entry (torn or stale).
        if (e.Count > DK_JOURNAL_LARGEST_ENTRY || e.Count > size - e.At || LoadU32(head + 20) != number) break;
        piece.resize(e.Count);
        if (!ReadWhole(read, e.At, piece.data(), e.Count, c.ReadFailed) ||
            LoadU32(head + 16) != EntryCrc(c.Nonce, head, piece.data(), e.Count))
            break;
        // Whole and the writer's own, yet not within the files it kept, or a second account of
        // what the write leaves: nothing to trust.
        if (e.File == DK_JOURNAL_AFTER && c.Layout == 3) {
            if (c.HasAfter || !ReadAfter(piece, c)) return unreadable();
        } else if (e.File == DK_JOURNAL_REDO && c.Layout == 4) {
            if (c.HasAfter || c.Revoked || !ReadRedo(piece, e.At, c)) return unreadable();
        } else if (e.File == DK_JOURNAL_REVOKE && c.Layout == 4) {
            if (!c.AfterBytes || e.Count != 0) return unreadable();
            c.HasAfter = c.AfterBytes = false;
            c.After.clear();
            c.Revoked = true;
        } else if (e.File > DK_JOURNAL_KEY_FILE || !Fits(c, e.File, e.Offset, e.Count)) {
            return unreadable();
        } else {
            c.Entries.push_back(e);
        }
        ++number;
        at = e.At + e.Count;
    }
    c.End = at;
    c.TornBytes = std::max<std::int64_t>(size - at, 0);
}

// Whether a header of the current layout's fields hold what a writer writes: lengths a file of its
// kind can have, its journal at the front or on the grid behind it, the undoing flag 0 or 1.
bool Header4Possible(const std::uint8_t* header)
{
    const auto at = static_cast<std::int64_t>(Load64(header + 32));
    return Load64(header + 8) <= std::uint64_t(kLongestData) && Load64(header + 16) <= std::uint64_t(kLongestKey) &&
           (at == DK_JOURNAL_FRONT || (at > DK_JOURNAL_FRONT && at <= kFarthestEntries && at % DK_JOURNAL_ALIGN == 0)) &&
           LoadU32(header + 40) <= 1;
}

// Whether copy holds a whole copy of a header of the current layout for a journal that begins at at
// (its own place; the undoing flag 0).
bool HeaderCopyAt(const std::uint8_t* copy, std::int64_t at)
{
    return std::memcmp(copy, kMagic, sizeof kMagic) == 0 && LoadU32(copy + 4) == HeaderCrc(copy, DK_JOURNAL_HEADER4_BYTES) &&
           static_cast<std::int64_t>(Load64(copy + 32)) == at && LoadU32(copy + 40) == 0 && Header4Possible(copy);
}

// Reads the journal of the current layout that begins at `at` with the copy of its header: Nothing
// when no whole copy of a header that puts it there lies there (or, with nonce given, not one of
// that write).
TJournalContents ScanJournalAt(const TJournalReader& read, std::int64_t size, std::int64_t at,
                               std::uint64_t nonce = 0)
{
    TJournalContents c;
    c.Layout = 4;
    c.JournalAt = at;
    std::uint8_t copy[DK_JOURNAL_HEADER4_BYTES];
    if (at + std::int64_t(sizeof copy) > size || !ReadWhole(read, at, copy, sizeof copy, c.ReadFailed)) return c;
    if (!HeaderCopyAt(copy, at) || (nonce != 0 && Load64(copy + 24) != nonce)) return c;
    c.Found = TJournalFound::Write;
    c.DataLength = static_cast<std::int64_t>(Load64(copy + 8));
    c.KeyLength = static_cast<std::int64_t>(Load64(copy + 16));
    c.Nonce = Load64(copy + 24);
    c.Boot = Load64(copy + 48);
    c.Prev = Load64(copy + 56);
    c.Chain = LoadU32(copy + 44);
    ReadEntries(read, size, at + std::int64_t(sizeof copy), c);
    return c;
}

}  // namespace

TJournalContents DK_JournalScan(const TJournalReader& read, std::int64_t size)
{
    TJournalContents c;
    std::uint8_t header[DK_JOURNAL_HEADER4_BYTES];
    // A header cut short, or none of ours: the writer stopped before it changed anything.
    if (size < std::int64_t(DK_JOURNAL_HEADER_BYTES) || !ReadWhole(read, 0, header, DK_JOURNAL_HEADER_BYTES, c.ReadFailed))
        return c;
    const bool first = std::memcmp(header, kFirstMagic, sizeof kFirstMagic) == 0;
    const bool second = std::memcmp(header, kSecondMagic, sizeof kSecondMagic) == 0;
    const bool third = std::memcmp(header, kThirdMagic, sizeof kThirdMagic) == 0;
    const bool fourth = std::memcmp(header, kMagic, sizeof kMagic) == 0;
    if (!first && !second && !third && !fourth) return c;
    const std::size_t headerBytes = fourth ? DK_JOURNAL_HEADER4_BYTES : DK_JOURNAL_HEADER3_BYTES;
    if ((third || fourth) && (size < std::int64_t(headerBytes) ||
                              !ReadWhole(read, DK_JOURNAL_HEADER_BYTES, header + DK_JOURNAL_HEADER_BYTES,
                                         headerBytes - DK_JOURNAL_HEADER_BYTES, c.ReadFailed)))
        return c;
    // A header with checksum that does not check was torn before it reached the disk, which
    // happens before any byte it is to guard changes.
    if (second && LoadU32(header + 4) != HeaderCrc(header, DK_JOURNAL_HEADER_BYTES)) return c;
    if ((third || fourth) && LoadU32(header + 4) != HeaderCrc(header, headerBytes)) return c;
    if (fourth) {
        if (!Header4Possible(header)) {
            c.Layout = 4;
            c.Found = TJournalFound::Unreadable;
            return c;
        }
        // The header with its journal's copy goes out in one write and reaches the disk before the
        // files are touched: without a whole copy of it the write changed nothing yet.
        const auto at = static_cast<std::int64_t>(Load64(header + 32));
        c = ScanJournalAt(read, size, at, Load64(header + 24));
        c.Undoing = LoadU32(header + 40) == 1;
        c.Boot = Load64(header + 48);
        if (c.Found == TJournalFound::Nothing) {
            c.Nonce = Load64(header + 24);
            c.TornBytes = std::max<std::int64_t>(size - at, 0);
        }
        return c;
    }
    c.Layout = first ? 1 : second ? 2 : 3;
    c.DataLength = static_cast<std::int64_t>(Load64(header + 8));
    c.KeyLength = static_cast<std::int64_t>(Load64(header + 16));
    std::int64_t at = DK_JOURNAL_HEADER_BYTES;
    if (third) {
        at = static_cast<std::int64_t>(Load64(header + 32));
        c.Undoing = Load64(header + 40) == 1;
        if (at < std::int64_t(DK_JOURNAL_HEADER3_BYTES) || at > kFarthestEntries || Load64(header + 40) > 1) {
            c.Found = TJournalFound::Unreadable;
            return c;
        }
    }
    c.JournalAt = at;
    if (!LengthsPossible(c)) {
        c.Found = TJournalFound::Unreadable;
        return c;
    }
    c.Found = TJournalFound::Write;
    if (first) {
        ReadFirstLayout(read, size, c);
        return c;
    }
    c.Nonce = Load64(header + 24);
    ReadEntries(read, size, at, c);
    return c;
}

TJournalChain DK_JournalScanChain(const TJournalReader& read, std::int64_t size, std::int64_t until)
{
    TJournalChain chain;
    std::int64_t at = DK_JOURNAL_FRONT;
    while (at < until) {
        TJournalContents c = ScanJournalAt(read, size, at);
        if (c.ReadFailed) {
            chain.ReadFailed = true;
            break;
        }
        // Each was whole on the disk before the next began behind it.
        if (c.Found != TJournalFound::Write || !c.AfterBytes || c.TornBytes < 0) break;
        at = DK_JournalAligned(c.End);
        chain.Journals.push_back(std::move(c));
    }
    chain.Whole = !chain.ReadFailed && at == until;
    if (!chain.Whole) chain.Journals.clear();
    return chain;
}

std::uint32_t DK_JournalChainId(std::uint64_t head)
{
    return head == 0 ? 0 : static_cast<std::uint32_t>(head) | 1u;
}

TJournalLinked DK_JournalScanLinked(const TJournalReader& read, std::int64_t size, std::uint64_t head)
{
    TJournalLinked linked;
    if (head == 0) return linked;
    std::int64_t at = DK_JOURNAL_FRONT;
    std::uint64_t prev = 0;
    for (;;) {
        TJournalContents c = ScanJournalAt(read, size, at);
        if (c.ReadFailed) {
            linked.ReadFailed = true;
            return linked;
        }
        // Another write's journal, or an older one left there: the walk ends before it.
        if (c.Found == TJournalFound::Nothing || c.Prev != prev || (prev == 0 && c.Nonce != head)) break;
        if (c.Found != TJournalFound::Write || !c.AfterBytes) {
            linked.Last = std::move(c);
            ++at;
            break;
        }
        prev = c.Nonce;
        at = DK_JournalAligned(c.End);
        linked.Journals.push_back(std::move(c));
    }
    // Nothing of these journals lies behind the one the walk ended at: a copy of a header of theirs
    // there means that one in the middle is damaged, and the walk missed what follows it.
    const std::uint32_t chain = DK_JournalChainId(head);
    std::vector<std::uint8_t> piece;
    for (at = DK_JournalAligned(at); at + std::int64_t(DK_JOURNAL_HEADER4_BYTES) <= size; at += std::int64_t(kLargestScan)) {
        piece.resize(static_cast<std::size_t>(std::min<std::int64_t>(size - at, kLargestScan)));
        const std::int64_t got = read(at, piece.data(), piece.size());
        if (got < 0) {
            linked.ReadFailed = true;
            return linked;
        }
        for (std::int64_t off = 0; off + std::int64_t(DK_JOURNAL_HEADER4_BYTES) <= got; off += DK_JOURNAL_ALIGN) {
            const std::uint8_t* copy = piece.data() + off;
            if (LoadU32(copy + 44) == chain && HeaderCopyAt(copy, at + off)) {
                linked.Broken = true;
                return linked;
            }
        }
        if (got < static_cast<std::int64_t>(piece.size())) break;
    }
    return linked;
}

}  // namespace kw
