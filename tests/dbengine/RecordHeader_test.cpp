// Record header objects over a caller's buffer: the generation chosen by the header version,
// field offsets, the user id's length rule and the record-version object.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "c_RcrdHeader.h"

namespace kw {
namespace {

using Buffer = std::array<std::uint8_t, 64>;

// A known fill value lets a test tell the bytes that a call wrote from those it left alone.
Buffer Filled(std::uint8_t value) {
    Buffer b;
    b.fill(value);
    return b;
}

// Takes the versions on both sides of the switch: 4343 still gives the 5-byte header, 4344 the
// 48-byte one.
TEST(RecordHeader, GenerationFollowsTheHeaderVersion) {
    struct Case {
        std::int32_t version;
        std::int32_t headerLen;
        // 0x1111 is the fill pattern, meaning that creating the header left these two bytes
        // untouched.
        std::uint16_t sizeField;  // bytes 5-6 afterwards
    };
    for (const Case c : {Case{0, 5, 0x1111}, Case{4343, 5, 0x1111}, Case{4344, 48, 48}, Case{4345, 48, 48}}) {
        SCOPED_TRACE(c.version);
        Buffer buf = Filled(0x11);
        const ComPtr<IRcrdHeader> h = CoCreateRcrdHeader::create(buf.data(), c.version);
        EXPECT_EQ(c.headerLen, h->GetHeaderLen());
        EXPECT_EQ(buf.data() + c.headerLen, h->GetData());
        EXPECT_EQ(reinterpret_cast<void*>(buf.data()), reinterpret_cast<void*>(h->GetHeader()));
        // The shift binds before the or, so this reads a little-endian 16-bit value: 0x30 and 0x00
        // give 48.
        EXPECT_EQ(c.sizeField, buf[5] | buf[6] << 8) << "creating a current header stamps its size, even to read";
    }
}

// Writes through the setters and checks the raw bytes before the getters. A setter and getter that
// shared a wrong offset would agree with each other, but not with the stored structure.
TEST(RecordHeader, CurrentGenerationFieldsLieAtTheirOffsets) {
    Buffer buf{};
    const ComPtr<IRcrdHeader> h = CoCreateRcrdHeader::create(buf.data(), kDbHeaderVersion48);
    h->SetRecLen(0x01020304);
    h->SetRecTyp('K');
    h->SetVersion(0xABCD);
    // 45000.25 and -1.5 have exact binary forms, so they can be compared for equality.
    h->SetLastModified(45000.25);
    h->SetCreationDate(-1.5);
    h->SetModifiedById("0000BEEF");

    TDbRecordHeader stored;
    std::memcpy(&stored, buf.data(), sizeof stored);
    EXPECT_EQ(0x01020304, stored.CoreHeader.RecLen.get());
    EXPECT_EQ(0x04, buf[0]) << "little-endian";
    EXPECT_EQ('K', stored.CoreHeader.RecTyp);
    // No setter wrote this; the size was stamped when the header object was created.
    EXPECT_EQ(48, stored.Size.get());
    EXPECT_EQ(0xABCD, stored.Version.get());
    EXPECT_EQ(45000.25, stored.LastModified.get());
    EXPECT_EQ(-1.5, stored.CreationDate.get());
    EXPECT_STREQ("0000BEEF", stored.ModifiedById);

    EXPECT_EQ(0x01020304, h->GetRecLen());
    EXPECT_EQ('K', h->GetRecTyp());
    EXPECT_EQ(0xABCD, h->GetVersion());
    EXPECT_EQ(45000.25, h->GetLastModified());
    EXPECT_EQ(-1.5, h->GetCreationDate());
}

TEST(RecordHeader, UserIdIsStoredOnlyBelow23CharactersAndReadToItsNul) {
    Buffer buf = Filled('#');
    const ComPtr<IRcrdHeader> h = CoCreateRcrdHeader::create(buf.data(), kDbHeaderVersion48);
    const std::string id22(22, 'a');
    h->SetModifiedById(id22);
    // The id field takes bytes 25 to 47, the last 23 of the 48-byte header.
    EXPECT_EQ(0, std::memcmp(buf.data() + 25, id22.data(), 22));
    EXPECT_EQ(0, buf[47]) << "22 characters and the NUL fill the field";
    EXPECT_EQ(id22, h->GetModifiedById());

    // With 23 characters there would be no room for the NUL, so the call changes nothing instead
    // of cutting the id short.
    h->SetModifiedById(std::string(23, 'b'));
    EXPECT_EQ(id22, h->GetModifiedById()) << "23 characters leave the stored id";

    // Counted in CP1252 characters: 21 letters and one umlaut are 22 characters, 23 UTF-8 bytes.
    const std::string umlaut = std::string(21, 'c') + "\xC3\xA4";
    h->SetModifiedById(umlaut);
    EXPECT_EQ(umlaut, h->GetModifiedById());
    // The umlaut is one byte in the buffer, 0xE4 at index 21 of the field, and GetModifiedById
    // turns it back into two UTF-8 bytes.
    EXPECT_EQ(0xE4, buf[25 + 21]);

    // Eight digits over the leftovers of a longer id: the tail stays, the read stops at the NUL.
    h->SetModifiedById("00C0FFEE");
    // Eight digits and the NUL take indexes 0 to 8 of the field, so index 9 is the first byte left
    // from the id before.
    EXPECT_EQ('c', buf[25 + 9]) << "the bytes behind the NUL are not cleared";
    EXPECT_EQ("00C0FFEE", h->GetModifiedById());

    std::memset(buf.data() + 25, 'z', 23);
    // The byte behind the field is still '#', so a read that ran past the field's end would show
    // it.
    EXPECT_EQ(std::string(23, 'z'), h->GetModifiedById()) << "no NUL: all 23 bytes";
}

TEST(RecordHeader, OldGenerationHasOnlyTheCoreFields) {
    Buffer buf = Filled(0x5A);
    const ComPtr<IRcrdHeader> h = CoCreateRcrdHeader::create(buf.data(), kDbHeaderVersion48 - 1);
    // The copy is taken after creation, so the comparison below covers the setters alone: for a
    // 5-byte header they must write nothing, as the bytes behind it are record data.
    const Buffer before = buf;
    h->SetVersion(7);
    h->SetLastModified(1.0);
    h->SetCreationDate(2.0);
    h->SetModifiedById("ABC");
    EXPECT_EQ(before, buf);
    EXPECT_EQ(0, h->GetVersion());
    EXPECT_EQ(0.0, h->GetLastModified());
    EXPECT_EQ(0.0, h->GetCreationDate());
    EXPECT_EQ("", h->GetModifiedById());

    h->SetRecLen(-7);
    h->SetRecTyp('Z');
    EXPECT_EQ(-7, h->GetRecLen());
    EXPECT_EQ('Z', buf[4]);
    // Byte 5 is where the record data starts after the 4-byte length and the type, so setting both
    // must not reach it.
    EXPECT_EQ(0x5A, buf[5]);
}

// The same body is written behind both header lengths, at byte 5 and at byte 48, and GetInfo must
// point into the buffer itself.
TEST(RecordVersion, InfoIsTheRecordBodyInPlace) {
    for (const std::int32_t version : {kDbHeaderVersion48 - 1, kDbHeaderVersion48}) {
        SCOPED_TRACE(version);
        Buffer buf{};
        const ComPtr<IRcrdVersion> v = CoCreateRcrdVersion::create(buf.data(), version);
        const std::size_t body = static_cast<std::size_t>(v->GetHeader()->GetHeaderLen());
        EXPECT_EQ(reinterpret_cast<void*>(buf.data() + body), reinterpret_cast<void*>(v->GetInfo()));

        t_VersionInfo info;
        info.Version = 3;
        info.CreateDate = 44000.5;
        v->SetInfo(&info);
        // The explicit count is needed because the expected bytes contain NULs, at which a string
        // comparison would stop.
        EXPECT_EQ(0, std::memcmp(buf.data() + body, "\x03\x00\x00\x00", 4));
        EXPECT_EQ(3, v->GetInfo()->Version.get());
        EXPECT_EQ(44000.5, v->GetInfo()->CreateDate.get());
        // With the long header this is byte 60, still inside the 64-byte buffer.
        EXPECT_EQ(0, buf[body + 12]) << "12 bytes, no more";
    }
}

}  // namespace
}  // namespace kw
