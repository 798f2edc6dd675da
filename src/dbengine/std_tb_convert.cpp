// Unit std_tb: the bracket of a conversion run (TStdTB::BeginConversion, EndConversion), the
// conversion of stored records to the current record header (the engine's conversion runs call
// it record by record) and the data-integrity check of a whole table.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "DateTime.h"
#include "Format.h"
#include "QVars.h"
#include "c_RcrdHeader.h"
#include "c_RegisterTableProvider.h"
#include "io_Q32.h"
#include "std_tb.h"

namespace kw {

namespace {

// Records converted from versions below kStdTbOneStepVersion since the process started.
std::int32_t g_oldRecords = 0;

// The conversion buffer with room for at least aNeeded bytes: grown in steps, the old one freed.
std::uint8_t* ConversionBuffer(std::size_t aNeeded)
{
    TStdDbConversionRun& c = StdDbConversionRun();
    if (!c.Buffer || c.Size < aNeeded) {
        std::size_t size = c.Buffer ? c.Size : 0;
        while (size < aNeeded) size += kStdTbConversionBufferStep;
        c.Buffer.reset();
        c.Buffer.reset(new std::uint8_t[size]);
        c.Size = size;
    }
    return c.Buffer.get();
}

[[noreturn]] void ThrowUnexpectedSize(std::int32_t aLength)
{
    throw Exception(Format(kStdTbUnexpectedRecordSizeText, {aLength}));
}

}  // namespace

// --- conversion ----------------------------------------------------------------------------------

void TStdTB::BeginConversion()
{
    TStdDbConversionRun& run = StdDbConversionRun();
    if (!run.Buffer) {
        run.Buffer.reset(new std::uint8_t[kStdTbConversionBufferSize]);
        run.Size = kStdTbConversionBufferSize;
    }
    run.Time = Now();
}

void TStdTB::EndConversion() noexcept
{
    TStdDbConversionRun& run = StdDbConversionRun();
    run.Buffer.reset();
    run.Size = 0;
    run.Time = 0;
}

TDateTime TStdTbCore::ConversionTime() { return StdDbConversionRun().Time; }
std::size_t TStdTbCore::ConversionBufferSize()
{
    const TStdDbConversionRun& run = StdDbConversionRun();
    return run.Buffer ? run.Size : 0;
}
std::int32_t TStdTbCore::ConvertedOldRecords() { return g_oldRecords; }

bool TStdTbCore::ConvertRecord(std::int32_t /*aVersion*/, IRcrdHeader* /*AOld*/, IRcrdHeader* /*ANew*/)
{
    return true;
}

void TStdTbCore::RefuseRecordVersion(std::int32_t aVersion, std::int32_t aLength)
{
    throw ERecordVersionRefused(
        Format(kStdTbRecordVersionRefusedText, {ClassName(), std::string(1, FTableType), aVersion, aLength}));
}

bool TStdTbCore::Convert(std::int32_t aVersion, std::int32_t ADBHeaderVersion)
{
    TStdDbConversionRun& state = StdDbConversionRun();
    // 1. The table's own upgrade. What it raises leaves here: the pass fails and the source
    // database stays, where a false would drop the record and then replace the source.
    if (aVersion < kStdTbOneStepVersion) {
        ++g_oldRecords;
        if (!Convert(aVersion)) return false;
    }
    ComPtr<IStdDB> db = Db();
    if (!((db && aVersion < db->GetDBVersion()) || NeedsConversion(aVersion))) return true;

    // 2. The record under the current header.
    std::uint8_t* record = FPCurrentRecord;
    if (!record) ThrowUnexpectedSize(FActualRecordSize);
    // The buffers hold at least one block: the 5-byte core header is there to read.
    if (static_cast<char>(record[offsetof(TDbCoreHeader, RecTyp)]) != FTableType) {
        throw Exception(Format(kStdTbConvertTypeText, {g_oldRecords, std::string(1, FTableType)}));
    }
    const ComPtr<IRcrdHeader> oldHeader = CoCreateRcrdHeader::create(record, ADBHeaderVersion);
    const std::int32_t oldLength = oldHeader->GetRecLen();
    const std::int32_t oldHeaderSize = oldHeader->GetHeaderLen();
    // The stored length must describe a header and lie within the bytes the buffer holds.
    if (oldLength <= static_cast<std::int32_t>(sizeof(TDbCoreHeader)) || oldLength < oldHeaderSize ||
        oldLength > FActualRecordSize) {
        ThrowUnexpectedSize(oldLength);
    }
    const auto newHeaderSize = static_cast<std::int32_t>(kDbRecordHeaderSize);
    const bool sameHeader = oldHeaderSize == newHeaderSize;
    const std::int32_t newLength = IsVarRec() ? oldLength - oldHeaderSize + newHeaderSize : TbRecLen();
    // The copy of step 4 ends at the old length (same header) or at the data behind the new one.
    const std::int32_t copyEnd = sameHeader ? oldLength : newHeaderSize + oldLength - oldHeaderSize;
    const auto room = static_cast<std::size_t>(std::max(newLength, copyEnd));
    std::uint8_t* converted = ConversionBuffer(room);
    std::memset(converted, 0, room);
    const ComPtr<IRcrdHeader> newHeader = CoCreateRcrdHeader::create(converted, kStdTbNewHeaderVersion);
    if (sameHeader) {
        std::memcpy(converted, record, static_cast<std::size_t>(oldLength));
    } else {
        std::memcpy(newHeader->GetData(), oldHeader->GetData(), static_cast<std::size_t>(oldLength - oldHeaderSize));
    }

    if (!ConvertRecord(aVersion, oldHeader.get(), newHeader.get())) return false;
    if (newHeader->GetRecLen() < 1) newHeader->SetRecLen(newLength);
    newHeader->SetRecTyp(oldHeader->GetRecTyp());
    if (newHeader->GetVersion() == 0) newHeader->SetVersion(1);
    newHeader->SetLastModified(state.Time);
    if (aVersion < kStdTbStampVersion) {
        newHeader->SetModifiedById(IO_CurrentUserId());
        newHeader->SetCreationDate(newHeader->GetLastModified());
    } else {
        newHeader->SetModifiedById(oldHeader->GetModifiedById());
        newHeader->SetCreationDate(oldHeader->GetCreationDate());
    }
    const std::int32_t length = newHeader->GetRecLen();
    if (length < 1 || static_cast<std::size_t>(length) > state.Size) ThrowUnexpectedSize(length);
    // The record now has the new length and may outgrow the block: the current length and the
    // buffer follow before the copy back. A fixed-length record stored shorter than the layout
    // (an older version) is whole now; its keys are built over the whole record.
    SetTbVarRecLen(newLength);
    EnsureBufferSize(length);
    std::memcpy(FPCurrentRecord, converted, static_cast<std::size_t>(length));
    return true;
}

// --- integrity check -------------------------------------------------------------------------------

void TStdTbCore::CheckDataIntegrity(IDataCheck* DataCheck)
{
    ComPtr<IStdDB> db = Db();
    ComPtr<IRegisterTableProvider> registry = RegisterTableProvider();
    if (!DataCheck || !db || !registry) return;
    const ComPtr<IAvaRecord> record = registry->NewRecord(db->GetDbTyp(), FTableType);
    const ComPtr<IAvaRecord> predecessor = registry->NewRecord(db->GetDbTyp(), FTableType);
    if (!record || !predecessor) return;

    const ComPtr<IDatabaseLocker> locker = CoDatabaseLocker::Create(db);
    try {
        DataCheck->SetRecordCount(0);
        string255 filter{};
        for (string255 key = GetFirstRecord(record.get(), '1', '1', filter); !key.empty();
             key = GetNextRecord(record.get(), '1', '1', filter)) {
            locker->Lock();
            DataCheck->SetRecordCount(DataCheck->GetRecordCount() + 1);
            ValidateRecord(DataCheck, record.get(), predecessor.get());
            if (DataCheck->Aborted()) break;
            predecessor->Assign(record.get());
        }
        DataCheck->EndTable();
    } catch (...) {
        locker->ReleaseLocks();
        throw;
    }
    locker->ReleaseLocks();
}

void TStdTbCore::ValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    DataCheck->BeginRecord();
    if (DataCheck->Aborted()) return;
    try {
        DoValidateRecord(DataCheck, AAvaRecord, AAvaRecordPred);
    } catch (...) {
        DataCheck->EndRecord(AAvaRecord, this);
        throw;
    }
    DataCheck->EndRecord(AAvaRecord, this);
}

void TStdTbCore::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* /*AAvaRecord*/, IAvaRecord* /*AAvaRecordPred*/)
{
    DataCheck->SetNotChecked(true);
}

}  // namespace kw
