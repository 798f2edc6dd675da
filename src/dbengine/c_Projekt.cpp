/*
 * Decides whether this process is alone in a data folder by creating a marker file without
 * sharing, and reports the lock users and data states of a folder kind's database. Test does the
 * marker work for IsExclusive and PathExclusiv, which both close a held stream first because an
 * open one makes Test return its stored result. The database queries don't touch the marker:
 * FolderDataBase turns a folder letter into a database through the template slots, which must be
 * set before, and each query gives its reference back on return.
 */
#include "c_Projekt.h"

#include <array>
#include <exception>

#include "ConfigValues.h"
#include "FileLib.h"
#include "Files.h"
#include "FixedNames.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QVars.h"
#include "c_MachineConfig.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "std_db.h"

namespace kw {

namespace {

std::array<TStdDb*, 3> g_templates{};

TMachineConfig& Machine() { return *SystemInfo()->FSyskonMachine(); }

// Folder is a function, so the directory is asked for at each lookup and not during static
// initialisation.
struct TFolderKind {
    char Key;
    std::string (*Folder)();
    TTemplateDataBase Template;
};

// 'O' and 'P' differ only in their directory and share the object template.
const TFolderKind kFolderKinds[] = {
    {'K', [] { return Machine().KatalogDirectory(); }, TTemplateDataBase::Katalog},
    {'O', [] { return ConfigValues().ObjektDirectory(); }, TTemplateDataBase::Objekt},
    {'P', [] { return Machine().ExtObjektDirectory(); }, TTemplateDataBase::Objekt},
    {'U', [] { return Machine().StammDatenDirectory(); }, TTemplateDataBase::StammDaten},
};

}  // namespace

TExclusive* Exclusive = nullptr;

void SetTemplateDataBase(TTemplateDataBase AKind, TStdDb* ADataBase) noexcept
{
    g_templates[static_cast<std::size_t>(AKind)] = ADataBase;
}

TStdDb* TemplateDataBase(TTemplateDataBase AKind) noexcept
{
    return g_templates[static_cast<std::size_t>(AKind)];
}

TExclusive::TExclusive(void* AOwner) : FOwner(AOwner) {}

TExclusive::~TExclusive() { Close(); }

std::string TExclusive::MarkerName()
{
    // The default folder is looked up once and kept; IsExclusive clears the path to have it read
    // anew.
    if (FFilePath.empty()) {
        const std::string folder = ConfigValues().ObjektDirectory();
        if (!folder.empty()) FFilePath = AddBackslash(LexicallyNormalPath(folder));
    }
    // Without any folder there is no marker to test: never one in the process's current folder.
    if (FFilePath.empty()) return {};
    return ResolveFixedName(FFilePath, kExclusiveFileName);
}

void TExclusive::CloseStream()
{
    if (FStream < 0) return;
    FileClose(FStream);
    FStream = -1;
}

bool TExclusive::Test()
{
    // This object's own descriptor would make the create below fail and look like another user, so
    // an open marker answers with the stored result.
    if (FStream >= 0) return FExclusive;
    const std::string name = MarkerName();
    if (name.empty()) {
        FExclusive = false;
        return false;
    }
    // Creating with no sharing succeeds only while no descriptor anywhere holds the marker.
    int32_t fd = -1;
    const bool alone = FileOpen(name, FileAccess::ReadWrite, FileShare::None, FileDisposition::CreateAlways, fd) == 0;
    if (alone)
        FileClose(fd);
    else
        FExclusive = false;
    // Full sharing lets later processes open the marker too, while this descriptor keeps their
    // create without sharing from succeeding.
    if (FileOpen(name, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting, FStream) != 0) {
        FStream = -1;
        FExclusive = false;
        return false;
    }
    FStreamName = name;
    if (alone) FExclusive = true;
    return FExclusive;
}

bool TExclusive::IsExclusive()
{
    CloseStream();
    FFilePath.clear();
    return Test();
}

bool TExclusive::PathExclusiv(const std::string& APath)
{
    const std::string remembered = FFilePath;
    FFilePath = APath;
    CloseStream();
    bool result = false;
    try {
        result = Test();
    } catch (...) {
        Close();
        FFilePath = remembered;
        throw;
    }
    Close();
    FFilePath = remembered;
    return result;
}

void TExclusive::Close()
{
    if (FStream < 0) return;
    CloseStream();
    // Fails quietly while another process still holds the marker.
    FileDeleteIfUnused(FStreamName);
}

TStdDb* TExclusive::FolderDataBase(char APathKz)
{
    for (const TFolderKind& kind : kFolderKinds) {
        if (kind.Key != APathKz) continue;
        TStdDb* templ = TemplateDataBase(kind.Template);
        if (!templ) return nullptr;
        const ComPtr<IStdDBProvider> provider = StdDbProvider();
        return provider ? provider->FindDataBase(kind.Folder(), templ->GetDbTyp(), templ) : nullptr;
    }
    return nullptr;
}

void TExclusive::GetLockUser(char APathKz, std::vector<std::string>* aT)
{
    if (!aT) return;
    const TOwnedDb db(FolderDataBase(APathKz));
    if (!db.get()) return;
    if (IStdDBData* data = db.get()->GetDbData()) data->GetLockUser(aT);
}

bool TExclusive::ExistsOtherUser(char APathKz)
{
    try {
        std::vector<std::string> users;
        GetLockUser(APathKz, &users);
        const std::string mark = ConfigValues().CurrentUserName() + "|";
        // Searches from the end and drops one line only. With B as the current user, lines with
        // "A|" and "B|" leave A, so the result is true; a lone "B|" leaves nothing, so false; two
        // "B|" lines leave one, so a second entry of the same user counts as another.
        for (auto it = users.rbegin(); it != users.rend(); ++it) {
            if (it->find(mark) != std::string::npos) {
                // The base of a reverse iterator lies one element behind it, so next is needed to
                // erase the found line itself.
                users.erase(std::next(it).base());
                break;
            }
        }
        return !users.empty();
    } catch (std::exception& e) {
        ShowExceptionAt(e, kExistsOtherUserTag);
        return false;
    }
}

TDataStates TExclusive::GetDataStates(char APathKz)
{
    const TOwnedDb db(FolderDataBase(APathKz));
    if (!db.get()) return {};
    if (IStdDBData* data = db.get()->GetDbData()) return data->GetDataStates();
    return {};
}

void TExclusive::SetDataStates(char APathKz, TDataStates Value)
{
    const TOwnedDb db(FolderDataBase(APathKz));
    if (!db.get()) return;
    if (IStdDBData* data = db.get()->GetDbData()) data->SetDataStates(Value);
}

void ProjektFinalization() noexcept
{
    // The global is emptied first so that it never points to an object being destroyed.
    TExclusive* held = Exclusive;
    Exclusive = nullptr;
    delete held;
}

}  // namespace kw
