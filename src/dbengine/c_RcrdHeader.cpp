/*
 * Reads and writes header fields by byte offset in the caller's buffer, so a setter changes the
 * record itself at once. CoCreateRcrdHeader picks the header class from the database's header
 * version, and that class's HeaderLen decides where GetData, and with it the version information
 * of TRcrdVersion, begins. The buffer must be attached before any field access, which Create does.
 */
#include "c_RcrdHeader.h"

#include <cstddef>
#include <cstring>

#include "AnsiString.h"
#include "kernel/DbKeyFile.h"

namespace kw {

namespace {
// These two offsets come from the core header but serve the 48-byte header as well, so both
// layouts must start with the same fields.
constexpr std::size_t kRecLenAt = offsetof(TDbCoreHeader, RecLen);
constexpr std::size_t kRecTypAt = offsetof(TDbCoreHeader, RecTyp);
constexpr std::size_t kSizeAt = offsetof(TDbRecordHeader, Size);
constexpr std::size_t kVersionAt = offsetof(TDbRecordHeader, Version);
constexpr std::size_t kLastModifiedAt = offsetof(TDbRecordHeader, LastModified);
constexpr std::size_t kCreationDateAt = offsetof(TDbRecordHeader, CreationDate);
constexpr std::size_t kModifiedByIdAt = offsetof(TDbRecordHeader, ModifiedById);
}  // namespace

void TRcrdHeader::SetRecLen(std::int32_t Value) { StoreU32(FBuffer + kRecLenAt, static_cast<std::uint32_t>(Value)); }
void TRcrdHeader::SetRecTyp(char Value) { FBuffer[kRecTypAt] = static_cast<std::uint8_t>(Value); }
std::int32_t TRcrdHeader::GetRecLen() { return LoadI32(FBuffer + kRecLenAt); }
char TRcrdHeader::GetRecTyp() { return static_cast<char>(FBuffer[kRecTypAt]); }

void TDbEntityHeader2600::AttachBuffer(void* ABuffer) {
    // The base call comes first because it sets FBuffer, which the store needs; a nil buffer is
    // therefore not allowed here.
    TRcrdHeader::AttachBuffer(ABuffer);
    StoreU16(FBuffer + kSizeAt, static_cast<std::uint32_t>(HeaderLen()));
}

void TDbEntityHeader2600::SetCreationDate(TDateTime dt) { StoreF64(FBuffer + kCreationDateAt, dt); }
void TDbEntityHeader2600::SetLastModified(TDateTime dt) { StoreF64(FBuffer + kLastModifiedAt, dt); }
void TDbEntityHeader2600::SetVersion(std::uint16_t Value) { StoreU16(FBuffer + kVersionAt, Value); }
TDateTime TDbEntityHeader2600::GetCreationDate() { return LoadF64(FBuffer + kCreationDateAt); }
TDateTime TDbEntityHeader2600::GetLastModified() { return LoadF64(FBuffer + kLastModifiedAt); }
std::uint16_t TDbEntityHeader2600::GetVersion() { return LoadU16(FBuffer + kVersionAt); }

void TDbEntityHeader2600::SetModifiedById(const std::string& UserId) {
    const AnsiString id = AnsiString::FromUtf8(UserId);
    // Measured after conversion, in stored bytes: 22 characters put the NUL at index 22, the
    // field's last byte, while 23 would put it behind the field.
    if (id.size() >= kModifiedByIdSize) return;
    std::memcpy(FBuffer + kModifiedByIdAt, id.data(), id.size());
    FBuffer[kModifiedByIdAt + id.size()] = 0;
}

std::string TDbEntityHeader2600::GetModifiedById() {
    const char* id = reinterpret_cast<const char*>(FBuffer + kModifiedByIdAt);
    return AnsiString(id, strnlen(id, kModifiedByIdSize)).ToUtf8();
}

ComPtr<IRcrdHeader> CoCreateRcrdHeader::create(void* ABuffer, std::int32_t ADBHeaderVersion) {
    if (ADBHeaderVersion < kDbHeaderVersion48) return TRcrdHeader::Create<TRcrdHeader2010>(ABuffer);
    return TRcrdHeader::Create<TDbEntityHeader2600>(ABuffer);
}

void TRcrdVersion::SetInfo(const t_VersionInfo* Value) {
    if (Value == nullptr || !FHeader) return;
    // The target starts 5 or 48 bytes into the buffer, depending on the header class, and the
    // buffer must reach 12 bytes beyond that.
    std::memcpy(FHeader->GetData(), Value, sizeof(t_VersionInfo));
}

pVersionInfo TRcrdVersion::GetInfo() {
    if (!FHeader) return nullptr;
    return static_cast<pVersionInfo>(FHeader->GetData());
}

ComPtr<IRcrdVersion> CoCreateRcrdVersion::create(void* ABuffer, std::int32_t ADBHeaderVersion) {
    ComPtr<IRcrdVersion> result(new TRcrdVersion);
    result->SetHeader(CoCreateRcrdHeader::create(ABuffer, ADBHeaderVersion));
    return result;
}

}  // namespace kw
