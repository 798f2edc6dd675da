// The engine's OS layer: DOS-like file functions with a 16-bit open mode word, results
// instead of exceptions, plus a few process services (fatal message box, start folder,
// temp folder, command-line switches). Called by the kernel and the key engine from one
// thread; names are NUL-ended CP1252 texts of at most 255 bytes, '/' is the delimiter.
#pragma once

#include <cstdint>
#include <string>

#include "AnsiString.h"

namespace kw {

// Open mode word. The first three values are tested for equality; any other value is an
// open of an existing file built from the access bits 0-1 and the share bits.
constexpr uint16_t OS_SEARCH = 0x4000;     // search the file, open nothing
constexpr uint16_t OS_CREATE = 0x1000;     // create, replacing an existing file
constexpr uint16_t OS_DELETE = 0x0200;     // delete the file
constexpr uint16_t OS_READ = 0x00;
constexpr uint16_t OS_WRITE = 0x01;        // opens for reading and writing
constexpr uint16_t OS_READWRITE = 0x02;
constexpr uint16_t OS_DENYALL = 0x10;
constexpr uint16_t OS_DENYWRITE = 0x20;
constexpr uint16_t OS_DENYNONE = 0x40;

constexpr int32_t OS_MAX_PATH = 255;       // characters of a name, without the NUL

// handle (> 0) of the opened or created file; 0 after a successful search or delete;
// -1 on failure with the Windows error number in `error` (2, 3, 5, 32, 65, ...).
int32_t iOS_FileOpen(const char* name, uint16_t& error, uint16_t mode);
// 0, or the Windows error number.
int32_t iOS_FileClose(int32_t handle);
// Writes the file's buffers to disk; 0, or the Windows error number.
int32_t iOS_FileFlush(int32_t handle);
// origin 0 = from the start, 1 = from the current position, else from the end.
// The new position (low 32 bits), or -1.
int32_t iOS_FileSeek(int32_t handle, int32_t distance, int32_t origin);
// Bytes read; -1 on failure or when 0 bytes were read (the end of the file).
int32_t iOS_FileRead(int32_t handle, void* buffer, uint32_t count);
// Bytes written; -1 on failure or 0 bytes written. count 0 sets the end of the file at the
// current position: 0 on success, -1 on failure.
int32_t iOS_FileWrite(int32_t handle, const void* buffer, uint32_t count);
// The same, results cut to 16 bits (-1 reads as 65535).
uint16_t iOS_FileRead16(int32_t handle, void* buffer, uint32_t count);
uint16_t iOS_FileWrite16(int32_t handle, const void* buffer, uint32_t count);
// Exclusive byte-range lock without waiting; 0, or 33 on conflict, or another error.
// A length of 0 locks nothing. Unlocking a range not locked succeeds.
int32_t iOS_FileLock(int32_t handle, uint32_t offset, uint32_t length);
int32_t iOS_FileUnlock(int32_t handle, uint32_t offset, uint32_t length);
// A lock on one byte between the opens of the file, apart from the byte-range locks above:
// shared or exclusive, waited for until granted (OS_WAIT_FOREVER) or for at most timeoutMs; a
// second call on the byte replaces the mode. 0, 33 when the time ran out, or the system's error.
constexpr uint32_t OS_WAIT_FOREVER = 0xFFFFFFFF;
int32_t iOS_ByteLockWait(int32_t handle, int64_t offset, bool exclusive, uint32_t timeoutMs = OS_WAIT_FOREVER);
int32_t iOS_ByteUnlock(int32_t handle, int64_t offset);
// iOS_FileLock / iOS_FileUnlock of [0, length).
int32_t iOS_HeadLock(int32_t handle, uint32_t length);
int32_t iOS_HeadUnlock(int32_t handle, uint32_t length);
// Moves a file; never replaces an existing target (183). 0, or the Windows error number.
int32_t iOS_FileMove(const char* oldName, const char* newName);
// Syncs the folder that holds the named file, so that the names made, moved or removed in it
// survive a power cut. 0, or the Windows error number.
int32_t iOS_SyncFolderOf(const char* name);
// Splits path into folder (with its last '/'), name and extension (from the last dot of the
// name, at most 4 characters with the dot); every buffer holds OS_MAX_PATH + 1 bytes; the
// path buffer is rewritten with its own value. Always 0.
int32_t iOS_FileSplit(char* path, char* folder, char* name, char* extension);
// +1 / -1 at the first unsigned byte where a is greater / smaller, else 0.
int32_t iOS_CompareBytes(const void* a, const void* b, uint16_t length);
// memmove with the system's argument order.
void OS_MoveBytes(void* destination, uint16_t count, const void* source);
// number * numerator / denominator rounded to nearest; 0xFFFF for a denominator of 0 or a
// result above 16 bits.
uint16_t iOS_MulDiv(uint16_t number, uint16_t numerator, uint16_t denominator);
// The message box with the task-modal flag (0x2000) added; returns the button pressed.
// owner 0 = none; texts are CP1252.
int32_t iOS_MessageBox(uint32_t owner, const char* text, const char* caption, uint32_t type);
// One value of an ini file: a name without folder is looked up (case-insensitively) in the
// Windows folder. Copies at most size - 1 bytes and a NUL into buffer; returns the bytes copied.
int32_t iOS_ProfileString(const char* section, const char* key, const char* defaultValue,
                          const char* fileName, uint32_t size, char* buffer);
// "CWD" of [DEFAULTINFO] of the product ini (default "ERROR"), at most 255 characters, with
// a '/' appended when missing; buffer holds at least 256 bytes.
void OS_GetStartFolder(char* buffer);
// 32-bit millisecond tick of the platform clock; differences by unsigned subtraction.
uint32_t iOS_TickCount();
// out := the temporary folder (CP1252) with a trailing '/', or "" when the system gives none
// or one over 260 characters.
void GetTempFolder(AnsiString& out);
// Walks the registered command line: a parameter that begins with '-' or '/' and whose first
// '=' lies at position p (from 1) beyond the switch's length matches when its characters 2..p
// equal the switch ignoring case ("-type=" matches "--type=gpu"). True and the rest after the
// '=' for the first match, else false. UTF-8 texts.
bool FindSwitch(const std::string& switchText, std::string& value);

// The product ini's file name ("OSTREL.INI" after start-up; folder-less names are looked up in
// the Windows folder). Tests may point it elsewhere.
const char* OS_ProductIniName();
void OS_SetProductIniName(const char* name);

}  // namespace kw
