/*
 * Reaches a table by data path, database kind and table letter, and forwards the table calls to
 * it. The constructor opens nothing: the first call that needs the table goes through Table, which
 * has Open find the database and then the table, and does so again if either has since been
 * destroyed. Both are remembered by their connectors, which tell whether the object still lives.
 * The forwarding calls raise EStdTbWrapper when no table can be reached, while Db and InitRec go
 * through TableIfAny and do without one.
 */
#include "core/c_StdTbWrapperImpl.h"

#include "Format.h"
#include "TextCodec.h"
#include "c_AvaDBType.h"
#include "c_StdDBProvider.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {

// The template database and the table type are only stored here. Open and RaiseNoAccess read them
// each time, and a null one counts as a zero kind or letter.
TStdTbWrapper::TStdTbWrapper(const std::string& ADataPath, TStdDb* ATemplateDB, const ComPtr<IAvaTBType>& ATBTyp)
    : FDataPath(ADataPath), FTemplateDB(ATemplateDB), FTBTyp(ATBTyp)
{
}

TStdTbWrapper::~TStdTbWrapper()
{
    try {
        Disconnect();
    } catch (...) {
        // A table's or database's destructor does not raise; nothing may leave this one.
    }
}

// Runs at the start of each Open and in the destructor. Afterwards both connectors are null and
// the owner flag is off, so a second call does nothing.
void TStdTbWrapper::Disconnect()
{
    // The table first: its destructor still talks to its database, which the release below
    // may free. A table destroyed elsewhere has cleared its link and is not freed twice.
    if (FTableOwner && FTableConnector && FTableConnector->IsConnected()) FTableConnector->GetTable()->ReleaseObject();
    FTableOwner = false;
    FTableConnector = nullptr;
    // The database has no owner flag: whatever FindDataBase supplied is given back with
    // ReleaseObject, provided it still lives.
    if (FDatabaseConnector && FDatabaseConnector->IsConnected()) FDatabaseConnector->GetDatabase()->ReleaseObject();
    FDatabaseConnector = nullptr;
}

// Does not return. Table depends on that, since it hands out its pointer straight after the null
// check.
void TStdTbWrapper::RaiseNoAccess()
{
    const char kind = FTemplateDB ? FTemplateDB->GetDbTyp() : '\0';
    const char letter = FTBTyp ? FTBTyp->Key() : '\0';
    throw EStdTbWrapper(Format(kStdTbWrapperNoAccessText,
                               {Cp1252ToUtf8(std::string(1, letter)), FDataPath, Cp1252ToUtf8(std::string(1, kind))}));
}

// Takes the database first, because the table is looked up in it. A step that fails leaves its
// connector null, and a missing table connector raises at the end. A database found before the
// table step failed stays linked, and the next Open or the destructor releases it.
void TStdTbWrapper::Open()
{
    Disconnect();
    const char kind = FTemplateDB ? FTemplateDB->GetDbTyp() : '\0';
    const char letter = FTBTyp ? FTBTyp->Key() : '\0';
    if (const ComPtr<IStdDBProvider> provider = StdDbProvider()) {
        if (TStdDb* db = provider->FindDataBase(FDataPath, kind, FTemplateDB)) FDatabaseConnector = db->GetConnector();
        if (FDatabaseConnector && FDatabaseConnector->GetDatabase()) {
            // FindTable gets FTableOwner by reference to fill in. If it is true, Disconnect later
            // releases the table; if false, Disconnect only drops the link.
            TStdTB* table = provider->FindTable(FDatabaseConnector->GetDatabase(), letter, FTableOwner);
            const ComPtr<IStdTB> tb =
                table ? ComPtr<IInterface>(static_cast<IInterface*>(table)).As<IStdTB>() : nullptr;
            if (tb) FTableConnector = tb->Connector();
        }
    }
    if (!FTableConnector) RaiseNoAccess();
}

// The database is checked before the table. If only the table was destroyed, the first check
// passes and the second one calls Open, which drops the database link too and finds both again. If
// the database has gone, the first Open brings back both and the second check normally passes.
ComPtr<IStdTB> TStdTbWrapper::Table()
{
    if (!FDatabaseConnector || !FDatabaseConnector->IsConnected()) Open();
    if (!FTableConnector || !FTableConnector->IsConnected()) Open();
    TStdTB* table = FTableConnector && FTableConnector->IsConnected() ? FTableConnector->GetTable() : nullptr;
    const ComPtr<IStdTB> tb = table ? ComPtr<IInterface>(static_cast<IInterface*>(table)).As<IStdTB>() : nullptr;
    // Past this check the result is not null, which is why the forwarding methods use it without a
    // test of their own.
    if (!tb) RaiseNoAccess();
    return tb;
}

// Only EStdTbWrapper becomes a null result; another exception raised while opening still reaches
// the caller.
ComPtr<IStdTB> TStdTbWrapper::TableIfAny()
{
    try {
        return Table();
    } catch (const EStdTbWrapper&) {
        return nullptr;
    }
}

std::uint8_t* TStdTbWrapper::GetBatchBuffer() { return Table()->GetBatchBuffer(); }

// Asking for the database can open it and the table as a side effect.
ComPtr<IStdDB> TStdTbWrapper::Db()
{
    const ComPtr<IStdTB> tb = TableIfAny();
    return tb ? tb->Db() : nullptr;
}

// The wrapper keeps no copy of Value. If the table is destroyed and found again later, the buffer
// is not set on the new one from here.
void TStdTbWrapper::SetBatchBuffer(std::uint8_t* Value) { Table()->SetBatchBuffer(Value); }

void TStdTbWrapper::InitRec(void* aDaten)
{
    // Without a table aDaten stays as the caller passed it, so a caller cannot take it as
    // initialized in that case.
    if (const ComPtr<IStdTB> tb = TableIfAny()) tb->InitRec(aDaten);
}

// The filter key is passed on by writable reference, so the table can change the caller's
// variable. GetNextKey, GetLastKey and GetPreviousKey take it as const.
string255 TStdTbWrapper::GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                                     bool bDaten)
{
    return Table()->GetFirstKey(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, bDaten);
}

string255 TStdTbWrapper::GetNextKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                    const string255& aFilterKey, bool bDaten)
{
    return Table()->GetNextKey(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, bDaten);
}

string255 TStdTbWrapper::GetLastKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                    const string255& aFilterKey, bool bDaten)
{
    return Table()->GetLastKey(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, bDaten);
}

string255 TStdTbWrapper::GetPreviousKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                        const string255& aFilterKey, bool bDaten)
{
    return Table()->GetPreviousKey(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, bDaten);
}

string255 TStdTbWrapper::GetFirstKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey)
{
    return Table()->GetFirstKeyEx(aDaten, aUniqueIndex, aFilterIndex, aFilterKey);
}

string255 TStdTbWrapper::GetNextKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                      const string255& aFilterKey)
{
    return Table()->GetNextKeyEx(aDaten, aUniqueIndex, aFilterIndex, aFilterKey);
}

string255 TStdTbWrapper::GetLastKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                      const string255& aFilterKey)
{
    return Table()->GetLastKeyEx(aDaten, aUniqueIndex, aFilterIndex, aFilterKey);
}

string255 TStdTbWrapper::GetPreviousKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                          const string255& aFilterKey)
{
    return Table()->GetPreviousKeyEx(aDaten, aUniqueIndex, aFilterIndex, aFilterKey);
}

bool TStdTbWrapper::GetBatch(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                             std::vector<std::uint8_t*>* aList)
{
    return Table()->GetBatch(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, aList);
}

// aBuffer and aCount are the caller's own variables, handed through for the table to set; the
// wrapper neither allocates nor frees the buffer.
bool TStdTbWrapper::GetBatchEx(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                               std::uint8_t*& aBuffer, std::int32_t& aCount)
{
    return Table()->GetBatchEx(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, aBuffer, aCount);
}

bool TStdTbWrapper::GetBatchMulti(char aUniqueIndex, std::vector<std::vector<std::uint8_t>>* aInput,
                                  std::vector<std::vector<std::uint8_t>>* aOutput)
{
    return Table()->GetBatchMulti(aUniqueIndex, aInput, aOutput);
}

bool TStdTbWrapper::GetBatchFromKeys(char aUniqueIndex, const std::vector<AnsiString>* aKeys,
                                     std::vector<std::vector<std::uint8_t>>* aOutput)
{
    return Table()->GetBatchFromKeys(aUniqueIndex, aKeys, aOutput);
}

bool TStdTbWrapper::GetKeyBatch(void* aDaten, char aFilterIndex, string255& aFilterKey,
                                std::vector<AnsiString>* aList)
{
    return Table()->GetKeyBatch(aDaten, aFilterIndex, aFilterKey, aList);
}

bool TStdTbWrapper::GetKeyBatchEx(void* aDaten, char aFilterIndex, string255& aFilterKey, std::uint8_t*& aBuffer,
                                  std::int32_t& aCount)
{
    return Table()->GetKeyBatchEx(aDaten, aFilterIndex, aFilterKey, aBuffer, aCount);
}

std::int32_t TStdTbWrapper::GetRecCount(void* aDaten, char aFilterIndex, const string255& aFilterKey)
{
    return Table()->GetRecCount(aDaten, aFilterIndex, aFilterKey);
}

// The table's result code comes back unchanged. Failure to reach a table is an exception and not a
// code.
std::int32_t TStdTbWrapper::GetRec(void* aDaten, char aIndex, const string255& aKey)
{
    return Table()->GetRec(aDaten, aIndex, aKey);
}

bool TStdTbWrapper::UpdateBatch(const std::vector<AnsiString>* aKeys, std::vector<std::vector<std::uint8_t>>* aInput)
{
    return Table()->UpdateBatch(aKeys, aInput);
}

// Keys pass through as the table's own bytes in both directions, without the UTF-8 conversion that
// the adapter's modifier does.
string255 TStdTbWrapper::UpDateRec(void* aDaten, char aIndex, const string255& aKey)
{
    return Table()->UpDateRec(aDaten, aIndex, aKey);
}

bool TStdTbWrapper::DeleteRec(char aIndex, const string255& aFilterKey)
{
    return Table()->DeleteRec(aIndex, aFilterKey);
}

// These two reach the table's own locking, unlike the adapter's locker, which answers 0 without
// asking the table.
std::int32_t TStdTbWrapper::LockRec(const string255& aKey) { return Table()->LockRec(aKey); }

std::int32_t TStdTbWrapper::UnLockRec(const string255& aKey) { return Table()->UnLockRec(aKey); }

// The table type is built from the template's kind, or zero without a template, and the letter.
// The wrapper has not opened anything yet, so a path that leads to no table shows up at the first
// table call and not here.
ComPtr<IStdTbWrapper> CoStdTbWrapper::Create(const std::string& ADataPath, TStdDb* ATemplateDB, char ATBTyp)
{
    const ComPtr<IAvaTBType> type =
        CoAvaTBType::Create(CoAvaDBType::Create(ATemplateDB ? ATemplateDB->GetDbTyp() : '\0'), ATBTyp);
    return ComPtr<IStdTbWrapper>(new TStdTbWrapper(ADataPath, ATemplateDB, type));
}

}  // namespace kw
