/*
 * Writes, reads and recognises the bytes at the start of a database's data file.
 * iDK_IdentifyHandle does the recognising by banner; the variants for a file name and for an open
 * database only find a file handle for it. iDK_ReadHeader takes version and creation time out of
 * either layout, and the two getters fall back on it when the slot has no cached value. Reads and
 * writes seek to the start first, because the position left by an earlier access is unknown. A
 * changed creation time passes the write journal and drops the data pages before it reaches the
 * file.
 */
#include "kernel/DbKernelHeader.h"

#include <cmath>
#include <cstring>
#include <string>

#include "DateTime.h"
#include "KWdebug.h"
#include "kernel/DbBanners.h"
#include "kernel/DbDataPages.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKeyFile.h"
#include "kernel/DbSlots.h"
#include "kernel/DbWriteJournal.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {

// The older layout, still read for version and creation time.
constexpr size_t kOldLayoutSize = 97;
// The fields lie packed: marker in bytes 80-83, tag in 84, version in 85-88, date in 89-96, which
// makes 97 bytes. Version and date are unaligned there, so they are read with LoadI32 and LoadF64.
constexpr size_t kOldLayoutMarkerPos = 80;   // 32-bit 17
constexpr int32_t kOldLayoutMarker = 17;
constexpr size_t kOldLayoutTagPos = 84;      // 'V'
constexpr size_t kOldLayoutVersionPos = 85;
constexpr size_t kOldLayoutDatePos = 89;

bool HasCurrentBanner(const uint8_t* p)
{
    // Bytes behind the prefix are not compared, so a banner that differs only there still counts
    // as current. The caller must have read at least the prefix into p.
    return std::memcmp(p, kCurrentBanner.data(), kCurrentBannerPrefixSize) == 0;
}

const std::array<uint8_t, kOldBannerSize>* OldBanner(int32_t code)
{
    for (const TOldBanner& b : kOldBanners)
        if (b.Code == code) return &b.Bytes;
    return nullptr;
}

// Never cut to fit: a cut name would be another file. A name beyond OS_MAX_PATH is refused
// by iOS_FileOpen.
std::string DataFileName(const char* base)
{
    // "orders" becomes "orders0"; a null base counts as empty and gives "0".
    return std::string(base ? base : "") + '0';
}

// Dates are fractions of a day, so equal times can differ in the last bits of the double. Rounded
// to whole milliseconds they compare equal: 1.5 days is 129,600,000 on both sides.
bool SameMillisecond(double a, double b)
{
    return std::llround(a * MSecsPerDay) == std::llround(b * MSecsPerDay);
}

}  // namespace

void DK_FillHeader(DbFileHeader& header)
{
    KW_ASSERT(DK_Settings.NewDbVersion > 0, kVersionNotInitializedText);
    // Zeroed first, so that the reserved bytes that go to disk have a defined value.
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.Banner, kCurrentBanner.data(), kCurrentBannerSize);
    header.Version = DK_Settings.NewDbVersion;
    header.CreationDate = DK_Settings.NewCreationDate != 0 ? DK_Settings.NewCreationDate : Now();
}

int32_t iDK_ReadHeader(int32_t handle, int32_t& version, double& creationDate)
{
    if (handle <= 0 || iOS_FileSeek(handle, 0, 0) != 0) return -1;
    uint8_t buf[kOldLayoutSize];
    const int32_t n = iOS_FileRead(handle, buf, sizeof buf);
    // A file that ends right after a current header yields 80 bytes instead of 97. That is enough
    // for the current layout, while the older one needs the full read because its date ends at
    // byte 96.
    const bool oldLayoutRead = n == static_cast<int32_t>(kOldLayoutSize);
    if ((oldLayoutRead || n == static_cast<int32_t>(kDbFileHeaderSize)) && HasCurrentBanner(buf)) {
        version = LoadI32(buf + offsetof(DbFileHeader, Version));
        creationDate = LoadF64(buf + offsetof(DbFileHeader, CreationDate));
        return 0;
    }
    if (oldLayoutRead && buf[0] == '3' && LoadI32(buf + kOldLayoutMarkerPos) == kOldLayoutMarker &&
        buf[kOldLayoutTagPos] == 'V') {
        version = LoadI32(buf + kOldLayoutVersionPos);
        creationDate = LoadF64(buf + kOldLayoutDatePos);
        return 0;
    }
    return -1;
}

int32_t iDK_IdentifyHandle(char kind, int32_t handle)
{
    if (iOS_FileSeek(handle, 0, 0) != 0) return DKE_FileIoError;
    if (kind == 'G') {
        // The end position is the file size. It separates a file too short for the signature,
        // which is no database, from a read that fails, which is an I/O error.
        const int32_t end = iOS_FileSeek(handle, 0, 2);
        if (end < 0 || iOS_FileSeek(handle, 0, 0) != 0) return DKE_FileIoError;
        if (end < static_cast<int32_t>(kKindGSignatureSize)) return DKE_NotADatabaseFile;
        uint8_t sig[kKindGSignatureCompared];
        if (iOS_FileRead(handle, sig, sizeof sig) != static_cast<int32_t>(sizeof sig)) return DKE_FileIoError;
        return std::memcmp(sig, kKindGSignature.data(), sizeof sig) == 0 ? DK_OK : DKE_NotADatabaseFile;
    }
    uint8_t buf[kDbFileHeaderSize];
    if (iOS_FileRead(handle, buf, sizeof buf) != static_cast<int32_t>(sizeof buf)) return DKE_FileIoError;
    // The current format has a code of its own; DK_OK comes only from the kind 'G' branch above.
    if (HasCurrentBanner(buf)) return DKE_CurrentFormat;
    for (const TOldBanner& b : kOldBanners)
        if (std::memcmp(buf, b.Bytes.data(), kOldBannerSize) == 0) return b.Code;
    return DKE_NoCopyrightBanner;
}

int32_t iDK_IdentifyFile(char kind, const char* base)
{
    const std::string name = DataFileName(base);
    uint16_t error = 0;
    const int32_t handle = iOS_FileOpen(name.c_str(), error, OS_READ | OS_DENYNONE);
    if (handle <= 0) return DK_DataFileOpenCode(error);
    const int32_t code = iDK_IdentifyHandle(kind, handle);
    iOS_FileClose(handle);
    return code;
}

int32_t iDK_IdentifyDb(int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    const TDbSlot& slot = DK_Slot(handle);
    if (slot.DataFile <= 0) return DKE_FileIoError;
    return iDK_IdentifyHandle(slot.Kind, slot.DataFile);
}

void DK_RestoreBanner(char /*kind*/, const char* base, int32_t code)
{
    const std::array<uint8_t, kOldBannerSize>* banner = nullptr;
    // Codes that are not listed leave banner null, and the file is then not even opened.
    switch (code) {
    case DKE_OldFormat53:
    case DKE_OldFormat50:
    case DKE_OldFormat52:
    case DKE_OldFormat60:
    case DKE_OldFormat2013:
    case DKE_OldFormat2014:
    case DKE_OldFormat2016:
        banner = OldBanner(code);
        break;
    case DKE_OldFormatK:  // its own banner is never written back
    case DKE_OldFormat2011:
        banner = OldBanner(DKE_OldFormat2011);
        break;
    default:
        break;
    }
    if (!banner) return;
    const std::string name = DataFileName(base);
    uint16_t error = 0;
    const int32_t handle = iOS_FileOpen(name.c_str(), error, OS_WRITE | OS_DENYNONE);
    if (handle <= 0) return;
    // Only the first kOldBannerSize bytes are replaced; what lies behind them stays as it is.
    if (iOS_FileSeek(handle, 0, 0) == 0) iOS_FileWrite(handle, banner->data(), kOldBannerSize);
    iOS_FileClose(handle);
}

int32_t iDK_GetDbVersion(int32_t handle)
{
    if (!DK_HandleInRange(handle)) return -1;
    const TDbSlot& slot = DK_Slot(handle);
    // A cached version answers even when the slot has no data file. A version read from the header
    // is not stored in the slot, so the next call reads it again.
    if (slot.Version > 0) return slot.Version;
    if (slot.DataFile <= 0) return -1;
    int32_t version = 0;
    double created = 0;
    return iDK_ReadHeader(slot.DataFile, version, created) == 0 ? version : -1;
}

double DK_GetCreationDate(int32_t handle)
{
    if (!DK_HandleInRange(handle)) return 0;
    const TDbSlot& slot = DK_Slot(handle);
    if (slot.CreationDate != 0) return slot.CreationDate;
    if (slot.DataFile <= 0) return 0;
    int32_t version = 0;
    double created = 0;
    return iDK_ReadHeader(slot.DataFile, version, created) == 0 ? created : 0;
}

int32_t iDK_SetCreationDate(int32_t handle, double creationDate)
{
    // Set before the handle is checked: even with a handle out of range the date applies to
    // headers that DK_FillHeader makes later.
    DK_Settings.NewCreationDate = creationDate;
    if (!DK_HandleInRange(handle)) return 0;
    TDbSlot& slot = DK_Slot(handle);
    if (SameMillisecond(slot.CreationDate, creationDate)) return 0;
    slot.CreationDate = creationDate;
    if (slot.DataFile <= 0) return 0;
    DbFileHeader header;
    // The whole header is read back so that banner, version and reserved bytes are written again
    // unchanged around the new date.
    if (iOS_FileSeek(slot.DataFile, 0, 0) != 0 ||
        iOS_FileRead(slot.DataFile, &header, sizeof header) != static_cast<int32_t>(sizeof header))
        return 0;
    header.CreationDate = creationDate;
    // Inside a write the header is kept like any other bytes; outside one the flush or close syncs it.
    if (!DK_JournalKeepData(handle, 0, sizeof header) || !DK_JournalBeforeDataWrite(handle)) return 0;
    // Written past the data pages: they would no longer hold what the file holds.
    DK_DataPagesDrop(handle);
    // The read above left the position at byte 80; without this seek the header would land on the
    // first record.
    if (iOS_FileSeek(slot.DataFile, 0, 0) == 0) iOS_FileWrite(slot.DataFile, &header, sizeof header);
    return 0;
}

}  // namespace kw
