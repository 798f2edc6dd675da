/*
 * Resets the user record, fires its two change events when a handler is set, and turns 8-bit paths
 * into UTF-8 for the file layer.
 */
#include "KWAvaUser.h"

#include <cstring>

#include "FileLib.h"
#include "TextCodec.h"

namespace kw {

void TSysAvaUser::DoChangeB() {
    if (OnChangeB) OnChangeB(*this);
}

void TSysAvaUser::DoChangeA() {
    if (OnChangeA) OnChangeA(*this);
}

// The constructor relies on this for the first values, since the data fields have no initialisers;
// a new field must be set here too.
void TSysAvaUser::Reset() {
    FUserName = kStandardUserName;
    FUserId = -1;
    FUserBlock.fill(0);
    FAdminFlag = false;
    FFlag2 = false;
    FUserAdminFlag = false;
    FFlag4 = false;
    FGroupId = -1;
    std::memset(static_cast<void*>(&FUserGroup), 0, sizeof FUserGroup);
}

bool DirectoryExistsA(const std::string& Path) { return fileDirectoryExists(Cp1252ToUtf8(Path)); }

bool ForceDirectoriesA(const std::string& Path) { return fileForceDirectories(Cp1252ToUtf8(Path)); }

}  // namespace kw
