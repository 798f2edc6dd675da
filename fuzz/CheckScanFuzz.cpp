/*
 * Runs the database check over a data file made of one input, paired with a key file that holds no
 * key. The first call builds an installation that lasts for the whole process, and later calls
 * reuse it and write only the two TEST files anew. The installation must come first, because it
 * supplies both the folder and the bytes of the empty key file. The UI hook and the exit hook are
 * global and are set for the length of one check, so calls must not overlap.
 */
#include "CheckScanFuzz.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "AnsiString.h"
#include "CommandLine.h"
#include "Files.h"
#include "FuzzScratch.h"
#include "PathInfo.h"
#include "ProcessExit.h"
#include "QUtils.h"
#include "QVars.h"
#include "ReferenceEmbedding.h"
#include "c_StdDBProvider.h"
#include "kernel/DbKernelHandles.h"
#include "std_db.h"
#include "tb_Info.h"

namespace kwfuzz {
namespace {

using namespace kw;

constexpr char kKind = 'A';
constexpr int32_t kKeyLength = 89;

// The database object placed in the scratch folder without opening anything.
class TScanDb : public TStdDb {
public:
    using TStdDb::TStdDb;
    // Hands the folder to the base class, so the object knows its place before the check although
    // nothing was opened.
    void SetFolder(const std::string& folder) { StoreDbPath(folder); }
};

std::string ReadScratchFile(const std::string& path)
{
    std::string bytes;
    int32_t fd = -1;
    // A file that cannot be opened gives the same empty string as an empty file.
    if (FileOpen(path, FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting, fd) != 0) return bytes;
    char buf[65536];
    size_t done = 0;
    // The offset is the count of bytes collected so far, so a short read simply goes on where it
    // ended. A file of 150000 bytes takes reads of 65536, 65536 and 18928, and the next read of 0
    // bytes ends the loop.
    while (FileReadAt(fd, buf, sizeof buf, static_cast<int64_t>(bytes.size()), done) == 0 && done > 0)
        bytes.append(buf, done);
    FileClose(fd);
    return bytes;
}

// One installation for the whole run: the embedding's hooks, the info table registered for the
// kind, a system folder and the database folder in the scratch folder, and the bytes of an
// empty key file the kernel made.
struct Installation {
    TReferenceEmbedding embedding;
    std::string databases;
    std::string emptyKeys;

    Installation()
    {
        const std::string root = ScratchFolder();
        databases = root + "/db/";
        for (const char* sub : {"/SYS", "/db", "/config", "/data", "/common"}) {
            if (CreateFolderTree(root + sub) != 0) throw std::runtime_error("cannot prepare " + root + sub);
        }
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("KW_COMMON_APPDATA", (root + "/common").c_str(), 1);
        SetCommandLine({"fuzz", "SYSKONPFAD=" + root});
        QVarsInitialization();
        ShowExceptions.store(false);
        TReferenceTableEntry info;
        info.DbKind = kKind;
        info.TableLetter = kTbInfoLetter;
        info.RecordLength = kTbInfoRecLen;
        info.CreateTable = [](IStdDB* aDb, int32_t DbRecLen, int32_t RecLen) -> TStdTB* {
            return new TTbInfo(aDb, kTbInfoLetter, DbRecLen, RecLen);
        };
        embedding.Tables().Register(info);
        StdDBProviderInitialization();

        const std::string empty = databases + "EMPTY.QA";
        int32_t h = -1;
        // The close is tried only when the create succeeded, so h is valid there.
        if (iDK_DbCreate(kKind, AnsiString::FromUtf8(empty).bytes().c_str(), kKeyLength, 0, h) != 0 ||
            iDK_DbClose(h) != 0)
            throw std::runtime_error("cannot make an empty database in " + databases);
        // The key file's bytes stay in memory and the pair is deleted, so each input can get its
        // own fresh copy.
        emptyKeys = ReadScratchFile(empty + "1");
        FileDeleteIfUnused(empty + "0");
        FileDeleteIfUnused(empty + "1");
    }
};

Installation& TheInstallation()
{
    // Allocated once and never deleted, so no destructor runs at exit. If the constructor throws,
    // the static stays unset and the next call tries again.
    static Installation* installation = new Installation();
    return *installation;
}

struct FatalStop : std::runtime_error {
    FatalStop() : std::runtime_error("fatal stop") {}
};

}  // namespace

int RunCheckScanInput(const std::uint8_t* data, std::size_t size)
{
    Installation& inst = TheInstallation();
    const std::string base = inst.databases + "TEST.QA";
    // Both files are written for each input, since a check may change them. A failure returns
    // before any hook is set, so nothing has to be put back.
    if (!WriteScratchFile(base + "0", std::string(reinterpret_cast<const char*>(data), size)) ||
        !WriteScratchFile(base + "1", inst.emptyKeys))
        return -1;
    QuietUi ui;
    SetUiHook(&ui);
    // The hook throws instead of returning, which carries a fatal stop up to the catch-all below,
    // where it traps.
    const TProcessExitHook previousExit = SetProcessExitHook([](int) { throw FatalStop(); });
    int32_t result = 0;
    auto* db = new TScanDb("TEST", nullptr, kKind, '2', kKeyLength);
    db->SetFolder(inst.databases);
    try {
        TStdDbLogList log;
        result = db->CheckDBEx(&log);
    } catch (...) {
        __builtin_trap();
    }
    // Released while the hooks are still set, so that a message or stop during the release meets
    // them too.
    db->ReleaseObject();
    SetProcessExitHook(previousExit);
    SetUiHook(nullptr);
    // Clears the pair and any DB_TEMP files, so that the next input does not find leftovers.
    for (const char* name : {"TEST.QA0", "TEST.QA1", "DB_TEMP.QA0", "DB_TEMP.QA1"}) FileDeleteIfUnused(inst.databases + name);
    return result;
}

}  // namespace kwfuzz
