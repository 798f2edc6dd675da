// Opening, closing and flushing a database object: the opening sequence that attaches the object
// to the file's shared state, opens, creates or rebuilds the database, enters the lock table and
// the control file, and the close that undoes it when the last user leaves.
#include <algorithm>
#include <cstring>
#include <exception>

#include "DebugOutput.h"
#include "Files.h"
#include "FixedNames.h"
#include "KwTextConvert.h"
#include "ModulInterfaces.h"
#include "ProcessExit.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "SamePath.h"
#include "StdDbProviderAccess.h"
#include "StdDbKernel.h"
#include "StdTbCast.h"
#include "TestPoint.h"
#include "TextCodec.h"
#include "c_MachineConfig.h"
#include "c_ModuleInstance.h"
#include "c_SystemInfo.h"
#include "io_Q32.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelHeader.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKindTable.h"
#include "kernel/OpSys.h"
#include "std_db.h"
#include "std_db_repair.h"

namespace kw {
namespace {

// The lock-table entry of the process: the user id the opening sequence enters with.
constexpr std::int32_t kOpenLockUserId = 0;
// The direct open of the data file before a rebuild: read and write, others may only read.
constexpr std::uint16_t kRebuildSourceOpenMode = OS_READWRITE | OS_DENYWRITE;
// How often a close the kernel refused is tried again: once per file it may refuse (data, key
// and lock file), and once more to free the slot.
constexpr int kStdDbCloseTries = 4;
// A database that can be neither opened, created nor rebuilt: its message text and the exit code.
constexpr std::int32_t kStdDbOpenFailedText = 43944;
constexpr int kStdDbOpenFailedExitCode = 1;
// The path kind of the current object folder.
constexpr char kStdDbObjectPathKind = 'O';
// Location tags of exceptions shown and swallowed here.
constexpr char kStdDbLockFileDeleteTag[] = "std_db(2124)";
constexpr char kStdDbProviderListTag[] = "std_db(2265)";
constexpr char kStdDbRefValueTag[] = "std_db(2463)";
constexpr char kStdDbHandleTag[] = "std_db(5089)";

bool IsAdministrator()
{
    TSystemInfo* info = SystemInfo();
    return info && (info->isQAdmin() || info->isUserAdmin());
}

std::string CurrentUserName()
{
    TSystemInfo* info = SystemInfo();
    return info ? info->TivonCurrentUser() : std::string();
}

// A folder is never the same as an unset one.
bool SameFolder(const std::string& a, const std::string& b)
{
    return !a.empty() && !b.empty() && SamePath(a, b);
}

// The message of a database that can be neither opened, created nor rebuilt.
std::string OpenFailureText(const std::string& lastName)
{
    std::string module;
    if (ModulInformation) module = ModulInformation->ModuleName().ansi().ToUtf8();
    std::string version;
    if (TSystemInfo* info = SystemInfo()) version = info->ExeVersion.sProduktVersion.ansi().ToUtf8();
    return module + " V " + version + "\r\n\r\n" + cLoadStr(kStdDbOpenFailedText) + "\r\n" + lastName;
}

}  // namespace

bool TStdDb::DbOpen(TStdTB* aTable)
{
    EnsureInfoTable();
    TStdDbData* data = AcquireDbData();
    data->ControlList().SetDBTyp(FDbTyp);
    std::int32_t code = 0;
    // The name a failure names: the base name unless the raw data file was opened. Made only
    // on a failure: every record operation passes through here.
    std::string lastName;

    if (data->GetnDbHandle() == kStdDbNoHandle || data->GetuDbLockID() == kStdDbNoLockId) {
        data->AddRefData();
        FinishKeyFileSwap();
        const std::string keyFile = KeyFileName();
        if (FileSearch(keyFile) == 0 && GetFileSize64(keyFile) == 0) DeleteFileIfUnused(keyFile);
        TFirstUse firstUse;
        try {
            firstUse = InspectFirstUse();
        } catch (std::exception& e) {
            ShowExceptionAt(e, kStdDbLockFileDeleteTag);
        }

        std::int32_t handle = kStdDbNoHandle;
        code = iDT_DbOpen(FDbTyp, handle, BaseName().c_str(), true);
        if (code == DKE_NoCopyrightBanner && IsAdministrator()) {
            // The kind's open routine refused the file and closed it; the administrator may
            // open it all the same.
            code = ReopenWithoutKindCheck(handle);
        }
        if (code == 0 && firstUse.FirstUser) TestPoint("StdDbOpen.FirstUserOpened");
        if (code == 0 && !KeyFileSoundForFirstUse(handle, firstUse)) {
            // Left damaged by a process that died while writing: rebuilt below like a key file
            // the kernel cannot open, before anybody writes on it.
            iDT_DbClose(handle);
            handle = kStdDbNoHandle;
            code = DKE_KeyFileInconsistent;
        }
        if (code != 0 && code != DKE_NoCopyrightBanner) {
            handle = kStdDbNoHandle;
            const bool missing = code == DKE_DbNotFound;
            // Made whole with its info record before anybody else can open it.
            code = iDT_DbCreateWhole(FDbTyp, handle, BaseName().c_str(), [&](std::int32_t made) {
                data->SetnDbHandle(made);
                std::int32_t written = WriteInfoRecord(made);
                if (written == 0) FlushDbFile(*data);
                data->SetnDbHandle(kStdDbNoHandle);
                return written;
            });
            // Another process made it while this one waited for its turn.
            if (code == DKE_DbExists && missing) code = iDT_DbOpen(FDbTyp, handle, BaseName().c_str(), true);
            if (code != 0 && !missing) {
                // The data file is there but cannot be opened: its records rebuild the database.
                lastName = DataFileName();
                std::uint16_t error = 0;
                const std::int32_t file = iOS_FileOpen(lastName.c_str(), error, kRebuildSourceOpenMode);
                if (file < 0) {
                    code = DK_DataFileOpenCode(error);
                } else {
                    data->SetnDbHandle(file);
                    handle = file;
                    code = InternalDbRebuild(handle, FDbTyp, DataFileName(), DbName(), true, 0);
                }
            }
        }
        data->SetnDbHandle(code == 0 ? handle : kStdDbNoHandle);

        if (code == 0) {
            data->DBHeaderVersion = iDK_IdentifyDb(handle);
            data->ReadDbVersion = iDK_GetDbVersion(handle);
            data->DateOfCreation = DK_GetCreationDate(handle);
            data->ControlList().Open();
            std::uint16_t lockId = kStdDbNoLockId;
            if (const std::int32_t refused = iDK_LockEnter(handle, kOpenLockUserId, lockId, !ModuleAlreadyRunning(false))) {
                // A kind without locking is refused by design; any other refusal is worth a line.
                if (refused != DKE_NoLockingForKind) OutputDebugString(Format(kStdDbLockEnterText, {FDbFile, refused}));
                AbandonOpen(data);
                return false;
            }
            data->SetuDbLockID(lockId);
            ComPtr<IStdDBProvider> provider = StdDbProvider();
            if (provider && provider->GetDoUserLockList())
                data->ControlList().AddLockUser(FStandardUserLocking ? std::string(kStandardUserName)
                                                                     : CurrentUserName());
            if (aTable) RegisterTable(aTable);
            if (MustLockAtOpen()) {
                const bool locked = LockDb(false) == 0;
                bExclusiveDenied = !locked;
                data->SetDbExclusiveOpen(locked);
            }
        }
    }

    if (data->GetnDbHandle() != kStdDbNoHandle) {
        try {
            if (ComPtr<IStdDBProvider> provider = StdDbProvider()) {
                TStdDbList& list = provider->QDataBases();
                if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
            }
        } catch (std::exception& e) {
            ShowExceptionAt(e, kStdDbProviderListTag);
        }
        if (IControlListTable* table = aTable ? ControlTableOf(aTable) : nullptr) {
            TStdDbTables& tables = data->GetTables();
            const bool listed = std::any_of(tables.begin(), tables.end(), [&](const auto& e) { return e.second == table; });
            if (!listed) tables.emplace_back(std::string(1, aTable->TbTyp()), table);
        }
    }

    if (code != 0) {
        const std::string text = OpenFailureText(lastName.empty() ? BaseName() : lastName);
        AbandonOpen(data);
        ModulMessageDlg(text, 0, 'E');
        try {
            KwExitProcess(kStdDbOpenFailedExitCode);
        } catch (...) {
            // A test's exit hook: the open has failed.
        }
        iError = code;
        return false;
    }
    return FDbData && FDbData->GetnDbHandle() != kStdDbNoHandle;
}

TStdDb::TFirstUse TStdDb::InspectFirstUse()
{
    const std::string control = ResolveFixedName(FolderWithDelimiter(), kControlFileName);
    // Only when no database of the folder is open here: then nobody of this process holds the
    // lock table, and another process keeps it open (it is not deleted then).
    if (ControlStreams().GetStream(control)) return {};
    return InspectLeftoverLockFile();
}

TStdDb::TFirstUse TStdDb::InspectLeftoverLockFile()
{
    TFirstUse use;
    const std::string lockFile = LockFileName();
    if (FileSearch(lockFile) != 0) {
        use.FirstUser = true;
        return use;
    }
    TDKLockFileState state;
    try {
        TRepairExitScope repair;
        state = DK_InspectLockFile(Utf8ToCp1252(lockFile).c_str());
    } catch (const ERepairFatalStop&) {
        // Its table is damaged: nothing tells how its users ended.
        state.WriterDied = true;
    }
    if (state.InUse) return use;
    DeleteFileIfUnused(lockFile);
    // Still there: another process came in between and works with the database now.
    use.FirstUser = FileSearch(lockFile) != 0;
    use.WriterDied = use.FirstUser && state.WriterDied;
    return use;
}

// Only the first user may look: no other process can be writing then. A key file with nodes
// beyond its count, or one a writer died on that does not match the records, is damaged.
bool TStdDb::KeyFileSoundForFirstUse(std::int32_t handle, const TFirstUse& use)
{
    if (!use.FirstUser) return true;
    // Others may have come in since this process found itself first: the files are judged only
    // between their writes (and a dead writer's write is undone on the way in). A writer that
    // keeps the gate longer is at work on files it found sound.
    const bool between = iDK_ReadGateEnter(handle, kStdDbReadGateWaitMs) == 0;
    struct TLeave {
        std::int32_t Handle;
        ~TLeave() { iDK_ReadGateLeave(Handle); }
    } leave{handle};
    if (!between) return true;
    // What this process read of the key file at its open (node 0 with the count of nodes) may be
    // older than what another process wrote since: the look goes to the files as they are now.
    StdDbKernel().FileReload(static_cast<uint16_t>(handle), 0);
    bool stray = false;
    if (iDK_KeyFileHasStrayNodes(handle, stray) == 0 && stray) return false;
    return !use.WriterDied || KeyFileMatchesRecords(handle);
}

std::int32_t TStdDb::ReopenWithoutKindCheck(std::int32_t& handle)
{
    char name[OS_MAX_PATH + 1] = {};
    const std::string base = BaseName();
    if (base.size() > static_cast<std::size_t>(OS_MAX_PATH)) return DKE_InvalidFileName;
    std::copy(base.begin(), base.end(), name);
    if (const std::int32_t code = DT_BuildFileName(FDbTyp, name)) return code;
    return iDK_DbOpen(FDbTyp, name, handle, true);
}

std::int32_t TStdDb::WriteInfoRecord(std::int32_t handle)
{
    t_DbInfo info{};
    info.Header.CoreHeader.RecLen = TbInfo->TbRecLen();
    info.Header.CoreHeader.RecTyp = kTbInfoLetter;
    info.Version = kStdDbCurrentVersion;
    info.CreateDate = Now();
    std::memcpy(TbInfo->GetDbRecord(), &info, sizeof info);
    Dbt_Key key{};
    return iIO_RecordInsert(handle, kTbInfoLetter, TbInfo, key);
}

bool TStdDb::MustLockAtOpen()
{
    TSystemInfo* info = SystemInfo();
    TMachineConfig* machine = info ? info->FSyskonMachine() : nullptr;
    if (!machine) return false;
    if (SameFolder(FsDbPath, machine->ClipDirectory())) return true;
    ComPtr<IAvaPathType> pathTyp = GetDBPathTyp();
    return pathTyp && pathTyp->Key() == kStdDbObjectPathKind && !ModulCheckDbPath(FsDbPath) &&
           SameFolder(FsDbPath, machine->ObjektDirectory());
}

void TStdDb::AbandonOpen(TStdDbData* data)
{
    if (data->GetnDbHandle() != kStdDbNoHandle) iDT_DbClose(data->GetnDbHandle());
    data->SetnDbHandle(kStdDbNoHandle);
    data->SetuDbLockID(kStdDbNoLockId);
    data->ReleaseData();
    DisconnectDBData();
    if (data->GetnRefCount() == 0) GetStdDbDatas()->FreeDBdata(data);
}

std::int32_t TStdDb::DbClose(bool bForce)
{
    if (!FDbData) return 0;
    if (!IsValidObjectOf(FDbData, TValidObjectKind::DatabaseData)) {
        FDbData = nullptr;
        return 0;
    }
    TStdDbData* data = FDbData;
    data->ReleaseData();
    if (bForce)
        while (data->GetnRefCount() > 0) data->ReleaseData();
    if (!data->GetbFlushed() && FlushDbFile(*data) == 0) data->SetbFlushed(true);

    std::int32_t code = 0;
    if (bForce || (data->GetnRefCount() == 0 && data->GetnDbLockCount() <= 1)) {
        const std::int32_t handle = data->GetnDbHandle();
        const std::uint16_t lockId = data->GetuDbLockID();
        if (lockId != kStdDbNoLockId) {
            // A release that keeps failing must not hold the close: leaving the lock table
            // drops what the id still holds.
            while (data->GetnDbLockCount() > 0)
                if (data->UnLockDB() != 0) data->SetnDbLockCount(0);
            data->SetbFlushed(false);
            iDT_UnlockAll(lockId, handle);
            iDT_LockLeave(handle, lockId);
            data->SetuDbLockID(kStdDbNoLockId);
        }
        if (handle != kStdDbNoHandle) {
            data->ControlList().Close();
            // A close that fails keeps the database open with its files opened again (the dead
            // descriptors of a network file system whose server restarted, say): closed again
            // until every file went, never left open where nothing reaches it. The first
            // failure is reported; a retry that finds no open handle met a close that freed the
            // slot after all.
            code = iDT_DbClose(handle);
            std::int32_t last = code;
            for (int again = 0; again < kStdDbCloseTries && (last == DKE_FileIoError || last == DKE_DbStaysOpen);
                 ++again) {
                last = iDT_DbClose(handle);
                if (last == DKE_InvalidDbHandle) last = 0;
            }
            if (last == 0) {
                data->SetnDbHandle(kStdDbNoHandle);
                if (FForceRegistry) FTables.fill(nullptr);
            }
        }
        for (const auto& entry : data->GetTables()) {
            try {
                if (auto* table = dynamic_cast<TStdTB*>(entry.second)) table->SetRefValueChanged(false);
            } catch (std::exception& e) {
                ShowExceptionAt(e, kStdDbRefValueTag);
            }
        }
        DisconnectDBData();
        GetStdDbDatas()->FreeDBdata(data);
    }
    if (TStdDbDatas* datas = PeekStdDbDatas()) datas->ReleaseEmpty();
    DisconnectDBData();
    return code;
}

void TStdDb::Flush()
{
    if (!DbOpen(nullptr) || !DbFlushEnabled) return;
    FlushDbFile(*FDbData);
}

void TStdDb::SetDbPath(const std::string& Value)
{
    if (Value.empty() || Value == FsDbPath) return;
    DbClose(false);
    FPVersionInfo.reset();
    FreeInfoTable();
    StoreDbPath(Value);
}

std::int32_t TStdDb::GetDbHandle()
{
    try {
        return FDbData ? FDbData->GetnDbHandle() : kStdDbNoHandle;
    } catch (std::exception& e) {
        ShowExceptionAt(e, kStdDbHandleTag);
        return kStdDbNoHandle;
    }
}

TDateTime TStdDb::GetCreateDate()
{
    EnsureInfoTable();
    if (!DbOpen(TbInfo)) return 0;
    return FDbData->DateOfCreation;
}

void TStdDb::SetCreateDate(TDateTime Value)
{
    EnsureInfoTable();
    if (!DbOpen(TbInfo)) return;
    iDK_SetCreationDate(FDbData->GetnDbHandle(), Value);
    // The call also dates every database created afterwards; that is not asked for here.
    iDK_SetCreationDate(0, 0);
    FDbData->DateOfCreation = DK_GetCreationDate(FDbData->GetnDbHandle());
}

void GetControlStreamUsers(const std::string& aFolder, std::vector<std::string>* aList)
{
    if (!aList) return;
    const std::string file = ResolveFixedName(AddBackslash(aFolder), kControlFileName);
    if (TControlStream* stream = ControlStreams().GetStream(file)) {
        stream->GetUserList(aList);
    } else if (FileSearch(file) == 0) {
        TControlStream once(file);
        once.GetUserList(aList);
    } else {
        aList->clear();
    }
}

}  // namespace kw
