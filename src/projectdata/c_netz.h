// The workstation and network user names of this process: determined once at load (the
// start-up step) and kept until unload. In a remote session the computer name would name the
// shared server, so the workstation name is then made from the user name. Called on the thread
// that uses the framework.
#pragma once

#include <string>

namespace kw {

// Location tag of a failed user-name read.
inline constexpr char kNetzUserNameTag[] = "c_netz(417)";
// What a remote session's workstation name starts with (the user name follows).
inline constexpr char kRemoteMachinePrefix[] = "##";
// The optional file that forces remote-session handling, its section and key.
inline constexpr char kTSInfoIniName[] = "TSInfo.ini";
inline constexpr char kTSInfoSection[] = "SYSTEM";
inline constexpr char kTSInfoTerminalServicesKey[] = "TerminalServices";
// A user name of this many characters or more counts as a failed read.
inline constexpr size_t kNetUserNameBuffer = 80;
// The longest remote client name kept.
inline constexpr size_t kClientNameMax = 255;

namespace netz {

// Determines the remote flag, the user name and the workstation name, once: later calls do
// nothing. Section names the product ini's section whose program folder may hold TSInfo.ini;
// empty: this library's folder.
void InitNetNames(const std::string& Section);
// The cached workstation name, determined on first use when still empty.
std::string GetMachineName();
// The cached user name, read again on every call while it is empty.
std::string GetNetUserName();
// Reads the user name into both arguments: the platform's user name, empty when it tells none
// or when it has kNetUserNameBuffer characters or more. A failure inside is shown with
// kNetzUserNameTag and gives empty names. Never raises.
void ReadNetUserName(std::string& Cached, std::string& Name);
// The platform's remote-session test.
bool IsRemoteSession();
// SYSTEM/Key of TSInfo.ini in Folder (empty: this library's folder, else the current folder);
// false when the file is missing.
bool ReadTSInfoFlag(const std::string& Key, const std::string& Folder);
// ExeName of the product ini's Section; empty without module information, product ini or key.
std::string ReadProductExeName(const std::string& Section);
// Whether the process runs as in a remote session (the platform says so, or TSInfo.ini of the
// section's program folder forces it); then the client's name (cut at kClientNameMax
// characters) goes into ClientName when the platform tells one.
bool DetectRemoteClient(std::string& ClientName, const std::string& Section);
// The cached workstation name; else kRemoteMachinePrefix + the user name in a remote session;
// else the computer name, kDefaultMachineName when the platform tells none.
std::string DetermineMachineName();
// The remote client's name stored by InitNetNames (empty when none).
const std::string& RemoteClientName();

}  // namespace netz

// Start-up step: InitNetNames(""). Shut-down step: clears the names and the flags, so that a
// later start-up determines them again. Both never throw.
bool NetzInitialization() noexcept;
void NetzFinalization() noexcept;

}  // namespace kw
