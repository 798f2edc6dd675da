// Typed access to the header at the start of a record buffer that belongs to the caller: the
// 5-byte core header of old databases and the 48-byte header of the current generation, chosen
// by the database's header version, and the record-version object that reads the version
// information at the start of the record body. Objects are counted interfaces; each is used by
// one thread at a time, and the buffer must outlive it.
#pragma once

#include <cstdint>
#include <string>

#include "Interfaces.h"
#include "QTypen.h"
#include "StdTbServices.h"

namespace kw {

// The 5-byte generation. Created only through Create, which attaches the buffer through the
// virtual AttachBuffer once the object is complete (a subclass stamps its header there).
class TRcrdHeader : public TInterfacedImpl<IRcrdHeader> {
public:
    template <class THeader>
    static ComPtr<IRcrdHeader> Create(void* ABuffer) {
        auto* header = new THeader;
        ComPtr<IRcrdHeader> result(header);
        header->AttachBuffer(ABuffer);
        return result;
    }

    virtual std::int32_t HeaderLen() { return static_cast<std::int32_t>(sizeof(TDbCoreHeader)); }
    virtual void AttachBuffer(void* ABuffer) { FBuffer = static_cast<std::uint8_t*>(ABuffer); }

    void SetRecLen(std::int32_t Value) override;
    void SetRecTyp(char Value) override;
    void SetCreationDate(TDateTime) override {}
    void SetLastModified(TDateTime) override {}
    void SetModifiedById(const std::string&) override {}
    void SetVersion(std::uint16_t) override {}
    TDbCoreHeader* GetHeader() override { return reinterpret_cast<TDbCoreHeader*>(FBuffer); }
    std::int32_t GetRecLen() override;
    char GetRecTyp() override;
    std::int32_t GetHeaderLen() override { return HeaderLen(); }
    void* GetData() override { return FBuffer + HeaderLen(); }
    TDateTime GetCreationDate() override { return 0; }
    TDateTime GetLastModified() override { return 0; }
    std::string GetModifiedById() override { return {}; }
    std::uint16_t GetVersion() override { return 0; }

protected:
    TRcrdHeader() = default;
    std::uint8_t* FBuffer = nullptr;
};

// The class of the old generation; it adds nothing.
class TRcrdHeader2010 : public TRcrdHeader {};

// The 48-byte generation. Attaching a buffer writes 48 into its Size field, even when the
// object is only used for reading.
class TDbEntityHeader2600 : public TRcrdHeader {
public:
    std::int32_t HeaderLen() override { return static_cast<std::int32_t>(kDbRecordHeaderSize); }
    void AttachBuffer(void* ABuffer) override;

    void SetCreationDate(TDateTime dt) override;
    void SetLastModified(TDateTime dt) override;
    // Stores an id of fewer than 23 CP1252 characters with its NUL; a longer id leaves the
    // stored one as it is. The bytes behind the NUL stay.
    void SetModifiedById(const std::string& UserId) override;
    void SetVersion(std::uint16_t Value) override;
    TDateTime GetCreationDate() override;
    TDateTime GetLastModified() override;
    // The stored characters up to the first NUL, all 23 without one.
    std::string GetModifiedById() override;
    std::uint16_t GetVersion() override;
};

// A header paired with the version information at the start of its record body.
struct IRcrdVersion : IInterface {
    static constexpr GUID iid = MakeGuid("{C862EFEC-8EFE-4145-9CCC-2C4E2961382D}");
    virtual void SetHeader(ComPtr<IRcrdHeader> Value) = 0;
    // Copies the 12 bytes of *Value into the record body; nil does nothing.
    virtual void SetInfo(const t_VersionInfo* Value) = 0;
    virtual ComPtr<IRcrdHeader> GetHeader() = 0;
    // Points into the record body (the header's Data); nil without a header.
    virtual pVersionInfo GetInfo() = 0;

protected:
    ~IRcrdVersion() = default;
};

class TRcrdVersion : public TInterfacedImpl<IRcrdVersion> {
public:
    void SetHeader(ComPtr<IRcrdHeader> Value) override { FHeader = std::move(Value); }
    void SetInfo(const t_VersionInfo* Value) override;
    ComPtr<IRcrdHeader> GetHeader() override { return FHeader; }
    pVersionInfo GetInfo() override;

private:
    ComPtr<IRcrdHeader> FHeader;
};

struct CoCreateRcrdVersion {
    // A version object whose header is CoCreateRcrdHeader::create(ABuffer, ADBHeaderVersion).
    static ComPtr<IRcrdVersion> create(void* ABuffer, std::int32_t ADBHeaderVersion);
};

}  // namespace kw
