/*
 * Puts one input in place as the scratch folder's control file and drives the control stream over
 * it. Everything is read once, then a user, a change and a data state are written, and the second
 * read covers the input's bytes as those writes left them. The streams are global state, so they
 * are reset before the file is deleted.
 */
#include "ControlFileFuzz.h"

#include <string>
#include <vector>

#include "Exception.h"
#include "Files.h"
#include "FuzzScratch.h"
#include "c_ControlStream.h"

namespace kwfuzz {
namespace {

using namespace kw;

constexpr char kUser[] = "17|Fuzz||2|WS9";

void ReadEverything(TControlStream& s)
{
    for (char db = 'A'; db <= 'Z'; ++db) {
        for (char tb = 'A'; tb <= 'Z'; ++tb) {
            s.GetRevision(db, tb);
            s.HasRevisionChanged(db, tb);
        }
    }
    s.GetDataStates();
    std::vector<std::string> users;
    s.GetUserList(&users);
}

}  // namespace

int RunControlFileInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = ScratchFolder() + "/" + kControlFileName;
    if (!WriteScratchFile(file, std::string(reinterpret_cast<const char*>(data), size))) return 0;
    QuietUi ui;
    SetUiHook(&ui);
    int opened = 0;
    try {
        TControlList list(file);
        list.Open();
        // Set only once Open has returned: an error in a later step still gives 1.
        opened = 1;
        TControlStream& s = *ControlStreams().GetStream(list.FileName());
        ReadEverything(s);
        const int32_t added = s.AddUser(kUser);
        std::vector<std::string> users;
        s.GetUserList(&users);
        // AddUser's result must be an index into the list: with 3 users, 2 passes and 3 traps.
        if (added < 0 || static_cast<std::size_t>(added) >= users.size()) __builtin_trap();
        s.SetModified('F', 'Z', true);
        s.SetDataStates(TDataStates{TDataState::dsActiveBackup});
        ReadEverything(s);
        list.Close();
    } catch (const Exception&) {
        // a control error is a promised outcome
    } catch (...) {
        __builtin_trap();
    }
    ControlStreamsResetForTests();
    SetUiHook(nullptr);
    FileDeleteIfUnused(file);
    return opened;
}

}  // namespace kwfuzz
