// The data file's header: writing the current one, reading version and creation time back
// (current and older layout), identifying a file by its banner, and writing an older
// banner back after a failed conversion. Kernel code, one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LeField.h"

namespace kw {

// The current header at the start of every data file; the first record follows it.
struct DbFileHeader {
    uint8_t Banner[40];
    le<int32_t> Version;       // > 0
    le<double> CreationDate;   // days since 1899-12-30
    uint8_t Reserved[28];      // zero
};
static_assert(offsetof(DbFileHeader, Version) == 40);
static_assert(offsetof(DbFileHeader, CreationDate) == 44);
static_assert(offsetof(DbFileHeader, Reserved) == 52);
static_assert(sizeof(DbFileHeader) == 80);
constexpr size_t kDbFileHeaderSize = 80;

// Assertion text of a missing version setting for new files.
constexpr const char* kVersionNotInitializedText = "DbKernel: Database version is not initialized";

// A new current header: zeros, the current banner, the version setting and the creation-time
// setting (now when it is 0). A version setting <= 0 fails the assertion
// kVersionNotInitializedText first.
void DK_FillHeader(DbFileHeader& header);
// Version and creation time of an open data file (either layout): 0; -1 with both outputs
// untouched when the handle is <= 0, positioning fails or no layout matches.
int32_t iDK_ReadHeader(int32_t handle, int32_t& version, double& creationDate);
// 0 (kind 'G' with its signature), 4344 (current), an older banner's code, 4310 (no banner),
// 4309 (kind 'G' without signature) or 4320 (I/O failure, fewer than 80 bytes).
int32_t iDK_IdentifyHandle(char kind, int32_t handle);
// Identifies <base>0 opened shared for reading: the codes above, or 4307 / 4319 / 4318 / 4320
// when it cannot be opened (system error 2 or 3 / 32 / 65 / other). base: NUL-ended CP1252.
int32_t iDK_IdentifyFile(char kind, const char* base);
// iDK_IdentifyHandle of an open database's data file; 4288 for a bad handle, 4320 without data file.
int32_t iDK_IdentifyDb(int32_t handle);
// Writes the banner that belongs to an identification code over the start of <base>0;
// 4338 and 4340 write the 2011 banner; codes without banner and open failures do nothing.
void DK_RestoreBanner(char kind, const char* base, int32_t code);
// The slot's cached version when > 0, else the header's; -1 for a handle outside 1..40, a slot
// without data file or a header without version.
int32_t iDK_GetDbVersion(int32_t handle);
// The slot's cached creation time when not 0, else the header's; 0 when none is found.
double DK_GetCreationDate(int32_t handle);
// Sets the creation time for new files and, for a handle in 1..40 whose cached time differs
// (to the millisecond), the slot's value and bytes 44-51 of its data file. Write failures are
// ignored. Always 0.
int32_t iDK_SetCreationDate(int32_t handle, double creationDate);

}  // namespace kw
