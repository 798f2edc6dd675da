// The workstation and network user names, determined once per process.
#include "c_netz.h"

#include "BuildProfile.h"
#include "FixedNames.h"
#include "Folders.h"
#include "Format.h"
#include "Modules.h"
#include "PathInfo.h"
#include "PathText.h"
#include "ProjectDataServices.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_IniFiles.h"
#include "SystemNames.h"
#include "c_syskon.h"

namespace kw {

namespace {

// An empty User or Machine also means "not determined yet" to the getters, while Done stops
// InitNetNames from running twice.
struct TNetNames {
    std::string User;
    std::string Machine;
    bool Remote = false;
    std::string ClientName;
    bool Done = false;
};

// The static is built on the first call, so the state is ready however early another unit's
// start-up asks for it.
TNetNames& Names()
{
    static TNetNames names;
    return names;
}

bool RegularFileExists(const std::string& Name)
{
    // A folder of that name does not count as a file.
    TPathStat st;
    return !Name.empty() && PathStat(Name, st) == 0 && st.isRegularFile;
}

}  // namespace

namespace netz {

void ReadNetUserName(std::string& Cached, std::string& Name)
{
    std::string user;
    try {
        user = ProfileText(kw::GetUserName().value_or(std::string()));
        // The limit counts characters, not bytes: 79 are kept, 80 clear the name.
        if (Utf8CharCount(user) >= kNetUserNameBuffer) user.clear();
    } catch (std::exception& e) {
        user.clear();
        ShowExceptionAt(e, kNetzUserNameTag);
    }
    Cached = user;
    Name = user;
}

bool IsRemoteSession() { return kw::IsRemoteSession(); }

std::string ReadProductExeName(const std::string& Section)
{
    std::string name;
    try {
        name = ProductIniName();
    } catch (std::exception&) {
        // Without module information the result is the same as for a missing ini.
        return {};  // no module information
    }
    if (!RegularFileExists(name)) return {};
    TKwIniFile ini(name);
    return ini.ReadString(Section, kProductIniExeNameKey, "");
}

bool ReadTSInfoFlag(const std::string& Key, const std::string& Folder)
{
    std::string folder = Folder;
    // An empty Folder falls back to this module's folder, then to the current one.
    if (folder.empty()) folder = ExtractFilePath(OwnModulePath());
    if (folder.empty()) folder = GetCurrentFolder();
    const std::string file = ResolveFixedName(AddBackslash(folder), kTSInfoIniName);
    if (!RegularFileExists(file)) return false;
    TKwIniFile ini(file);
    return ini.ReadBool(kTSInfoSection, Key, false);
}

bool DetectRemoteClient(std::string& ClientName, const std::string& Section)
{
    const std::string folder = Section.empty() ? std::string() : ExtractFilePath(ReadProductExeName(Section));
    // TSInfo.ini is consulted only when the platform reports no remote session; it can force the
    // answer to true but not to false.
    if (!IsRemoteSession() && !ReadTSInfoFlag(kTSInfoTerminalServicesKey, folder)) return false;
    std::string client = ProfileText(GetRemoteSessionClientName().value_or(std::string()));
    // Cutting at a character boundary keeps a multi-byte character from being split.
    client.resize(Utf8PrefixBytes(client, kClientNameMax));
    if (!client.empty()) ClientName = client;
    return true;
}

std::string DetermineMachineName()
{
    TNetNames& n = Names();
    // A cached name wins over the remote flag. Otherwise a remote session of "user1" gives
    // "##user1".
    if (!n.Machine.empty()) return n.Machine;
    if (n.Remote) return kRemoteMachinePrefix + GetNetUserName();
    const std::string computer = ProfileText(GetComputerName().value_or(std::string()));
    return computer.empty() ? std::string(kDefaultMachineName) : computer;
}

void InitNetNames(const std::string& Section)
{
    TNetNames& n = Names();
    if (n.Done) return;
    // The remote flag must be set before DetermineMachineName, which reads it to choose between
    // user name and computer name.
    n.Remote = DetectRemoteClient(n.ClientName, Section);
    std::string name;
    ReadNetUserName(n.User, name);
    n.Machine = DetermineMachineName();
    // Set last, so that an exception above leaves the way open for another attempt.
    n.Done = true;
}

std::string GetMachineName()
{
    TNetNames& n = Names();
    // Call InitNetNames first: before it the remote flag is still false, and a computer name
    // cached here would be kept by the later initialisation.
    if (n.Machine.empty()) n.Machine = DetermineMachineName();
    return n.Machine;
}

std::string GetNetUserName()
{
    TNetNames& n = Names();
    if (n.User.empty()) {
        std::string name;
        ReadNetUserName(n.User, name);
    }
    return n.User;
}

const std::string& RemoteClientName() { return Names().ClientName; }

}  // namespace netz

bool NetzInitialization() noexcept
{
    try {
        netz::InitNetNames(std::string());
        return true;
    } catch (...) {
        return false;
    }
}

// Replacing the whole record also resets Done, without which a later start-up would do nothing.
void NetzFinalization() noexcept { Names() = TNetNames{}; }

}  // namespace kw
