// The current user of the tendering application's login: name, id, the per-user block, the
// administrator flags and the user's group with its rights, and two change events. The
// process-wide state keeps one for its whole life; used on the embedding program's thread.
// Beside it the two directory functions of the configuration code on an 8-bit path.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "QTypen.h"

namespace kw {

class TSysAvaUser;
// A change event; the record that fires it is the sender.
using TSysAvaUserEvent = std::function<void(TSysAvaUser& Sender)>;

inline constexpr std::size_t kSysAvaUserBlockSize = 64;

class TSysAvaUser {
public:
    // Created reset.
    TSysAvaUser() { Reset(); }
    virtual ~TSysAvaUser() = default;
    TSysAvaUser(const TSysAvaUser&) = delete;
    TSysAvaUser& operator=(const TSysAvaUser&) = delete;

    // Fires OnChangeB with this record as sender when it is set; nothing otherwise.
    virtual void DoChangeB();
    // Fires OnChangeA with this record as sender when it is set; nothing otherwise.
    virtual void DoChangeA();

    // Every field to its reset value: kStandardUserName, ids -1, block, flags and group record
    // zero. The two events stay as they are.
    void Reset();
    // True when the first or the second administrator flag is set.
    bool IsAdministrator() const noexcept { return FAdminFlag || FUserAdminFlag; }

    const std::string& UserName() const noexcept { return FUserName; }
    void SetUserName(const std::string& Value) { FUserName = Value; }
    int32_t UserId() const noexcept { return FUserId; }
    void SetUserId(int32_t Value) noexcept { FUserId = Value; }
    std::array<uint8_t, kSysAvaUserBlockSize>& UserBlock() noexcept { return FUserBlock; }
    bool AdminFlag() const noexcept { return FAdminFlag; }
    void SetAdminFlag(bool Value) noexcept { FAdminFlag = Value; }
    bool UserAdminFlag() const noexcept { return FUserAdminFlag; }
    void SetUserAdminFlag(bool Value) noexcept { FUserAdminFlag = Value; }
    int32_t GroupId() const noexcept { return FGroupId; }
    void SetGroupId(int32_t Value) noexcept { FGroupId = Value; }
    t_Gruppe& UserGroup() noexcept { return FUserGroup; }
    const t_Gruppe& UserGroup() const noexcept { return FUserGroup; }

    TSysAvaUserEvent OnChangeA;
    TSysAvaUserEvent OnChangeB;

private:
    std::string FUserName;
    int32_t FUserId;
    std::array<uint8_t, kSysAvaUserBlockSize> FUserBlock;
    bool FAdminFlag;
    bool FFlag2;  // kept, never read
    bool FUserAdminFlag;
    bool FFlag4;  // kept, never read
    int32_t FGroupId;
    t_Gruppe FUserGroup;
};

// Whether the folder exists, and creating it with every missing parent (true when it exists
// afterwards); the path is 8-bit text in the system code page.
bool DirectoryExistsA(const std::string& Path);
bool ForceDirectoriesA(const std::string& Path);

}  // namespace kw
