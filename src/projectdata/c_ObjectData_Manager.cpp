// The opened projects: a project's settings, texts and marker loaded and saved together, single
// values, the counter under the file's locks; and the manager with its four roles.
#include <algorithm>
#include <sstream>

#include "BuildProfile.h"
#include "ConfigValues.h"
#include "ErrorClasses.h"
#include "Exception.h"
#include "Files.h"
#include "FixedNames.h"
#include "GlobalDatabases.h"
#include "KWdebug.h"
#include "PrivateProfile.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_IniFiles.h"
#include "QUtils_Modul.h"
#include "SamePath.h"
#include "SystemNames.h"
#include "TestPoint.h"
#include "TextCodec.h"
#include "c_ObjectData.h"
#include "c_Projekt.h"
#include "c_RegisterTableProvider.h"
#include "c_StdTbCore.h"
#include "c_netz.h"
#include "projects/tb_QProjekt.h"

namespace kw {

// Both sides are expanded first, so a relative spelling and the full path of one folder compare as
// equal.
bool SameProjectFolder(const std::string& A, const std::string& B)
{
    return SamePath(ExpandObjektPath(A), ExpandObjektPath(B));
}

namespace {

constexpr const char* kRelativeProjectPathText = "APath has to be an absolute path";

// A profile with assertAbsoluteProjectPath reports a non-empty project path that is not
// absolute through the assertion hook; the path is expanded as usual afterwards.
void CheckProjectPath(const std::string& APath)
{
    if (!CurrentBuildProfile().assertAbsoluteProjectPath) return;
    // An empty path passes without a report: "" and "/data/p1" are accepted, "p1" is reported.
    KW_ASSERT(APath.empty() || APath.front() == '/', kRelativeProjectPathText);
}

// A failed PathStat and a plain file at the path both count as a missing folder.
bool FolderExists(const std::string& Path)
{
    TPathStat st;
    return PathStat(Path, st) == 0 && st.isFolder;
}

}  // namespace

// ---- TProjectInfoImpl ---------------------------------------------------------------------

TProjectInfoImpl::TProjectInfoImpl()
    : FDirectory(ConfigValues().ObjektDirectory()),
      FProjectData(TBaseObjectData::New<TProjectDataImpl>(false)),
      FProjectText(TBaseObjectData::New<TProjectTextData>(false)),
      FExclObject(std::make_unique<TExclusive>(this))
{
}

TProjectInfoImpl::~TProjectInfoImpl() = default;

// Copies into the object already owned, so references to FProjectData stay valid. Assign leaves
// out Guid and the four other fields that NextCounter carries over by hand, so they keep their old
// values here too.
void TProjectInfoImpl::SetProjectData(const TProjectDataImpl& Value)
{
    if (&Value != FProjectData.get()) FProjectData->Assign(Value);
}

void TProjectInfoImpl::SetProjectText(const TProjectTextData& Value)
{
    if (&Value != FProjectText.get()) FProjectText->Assign(Value);
}

// Stores the expanded form, which Find expects of listed entries. Nothing is read here; the data
// and text objects get the new path at the next Load.
void TProjectInfoImpl::SetDirectory(const std::string& Value) { FDirectory = ExpandObjektPath(Value); }

bool TProjectInfoImpl::FindProjectRecordByNumber(int32_t& AProjectId, const std::string& ANumber)
{
    // The central project list's table as the table registry names it for the list's database;
    // without the database or the entry nothing is found.
    AProjectId = DK_L_NULL;
    IStdDB* db = GlobalDb(TGlobalDbSlot::GlobalDbQProjekt);
    const ComPtr<IRegisterTableProvider> registry = RegisterTableProvider();
    if (!db || !registry) return false;
    const ComPtr<IRegisterTableProviderItem> item = registry->ItemByKey(db->GetDbTyp(), kQProjektLetter);
    if (!item || !item->TableClass()) return false;
    // TOwnedTable keeps ownership; projects is just a typed view of the same table and is null if
    // the registry names a table of another class, which counts as not found.
    TOwnedTable table(TStdTbCore::CreateNew(db, item->TableClass()));
    auto* projects = dynamic_cast<TTbQProjekt*>(table.get());
    return projects && projects->FindByNumber(ANumber, AProjectId);
}

void TProjectInfoImpl::Load()
{
    if (!FolderExists(FDirectory)) {
        // A missing folder marks the load as failed and leaves the earlier settings and texts in
        // place. OpenActiveProject and the other open methods return this result.
        FProjectData->SetLastResult(false);
        return;
    }
    FProjectData->SetPath(FDirectory);
    FProjectData->Load();
    if (!FProjectData->FIdentifier.empty()) {
        int32_t id = DK_L_NULL;
        // The ID is replaced only on a hit in the central list; otherwise the one FProjectData
        // already has stays.
        if (FindProjectRecordByNumber(id, FProjectData->FIdentifier)) FProjectData->ID = id;
    }
    // The texts take their language from the settings, so the settings have to be loaded first.
    FProjectText->Language = FProjectData->Sprache;
    FProjectText->SetPath(FDirectory);
    FProjectText->Load();
}

void TProjectInfoImpl::Save()
{
    // The settings rewrite Common whole: the texts go in after them.
    const bool data = FProjectData->Save();
    const bool text = data && FProjectText->Save();
    if (data && text) return;
    std::string errors = FProjectData->LastErrorString();
    if (!FProjectText->LastErrorString().empty()) {
        if (!errors.empty()) errors += "\r\n";
        errors += FProjectText->LastErrorString();
    }
    ModulMessageDlg(cLoadStr(kProjectSaveFailedText) + AddBackslash(FDirectory) + kObjectDataIniName + "\r\n" + errors,
                    0, 'E');
}

// Value works both ways: its VType chooses how the entry is read, and its present content is the
// default for a missing entry. Other types leave it unchanged. The file is read directly, not the
// loaded FProjectData.
void TProjectInfoImpl::GetValue(const std::string& Section, const std::string& Name, TProjectValue& Value)
{
    TKwIniFile ini(ResolveFixedName(AddBackslash(FDirectory), kObjectDataIniName));
    switch (Value.VType) {
    case TProjectValue::Integer: Value.Int = ini.ReadInteger(Section, Name, Value.Int); break;
    // A boolean is kept as a number: SetValue writes true as -1 and false as 0, and a number other
    // than 0 reads as true.
    case TProjectValue::Boolean: Value.Bool = ini.ReadInteger(Section, Name, Value.Bool ? -1 : 0) != 0; break;
    case TProjectValue::AnsiText:
        Value.Text = AnsiString::FromUtf8(ini.ReadString(Section, Name, Value.Text.ToUtf8()));
        break;
    default: break;
    }
}

// Writes straight to the project's file; the settings held in FProjectData do not change with it.
void TProjectInfoImpl::SetValue(const std::string& Section, const std::string& Name, const TProjectValue& Value)
{
    TKwIniFile ini(ResolveFixedName(AddBackslash(FDirectory), kObjectDataIniName));
    switch (Value.VType) {
    case TProjectValue::Integer: ini.WriteInteger(Section, Name, Value.Int); break;
    case TProjectValue::Boolean: ini.WriteInteger(Section, Name, Value.Bool ? -1 : 0); break;
    case TProjectValue::AnsiText: ini.WriteString(Section, Name, Value.Text.ToUtf8()); break;
    default: break;
    }
}

// Draws the next number of counter Index by reading, raising and rewriting the project's file
// through one stream under its locks, so that others using the same locks cannot draw the same
// number in between.
int32_t TProjectInfoImpl::NextCounter(char Index)
{
    int32_t result = 0;
    try {
        auto data = TBaseObjectData::New<TProjectDataImpl>(false);
        auto text = TBaseObjectData::New<TProjectTextData>(false);
        // Has no file of its own: its lines come from the locked stream and go back through it, so
        // no second handle touches the file.
        TKwMemIniFile ini{std::string()};
        const std::string name = ResolveFixedName(AddBackslash(FProjectData->Path()), kObjectDataIniName);
        // Shared reading and writing lets others open the file as well, so that they meet at the
        // locks and not at a sharing error. A missing file is created.
        TKwFileStream stream(name, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenAlways);
        int64_t size = 0;
        FileGetSize(stream.Handle(), size);
        // Both locks are given up on every way out, also when a step below raises.
        FProjectData->Lock(&stream);
        // Declared after stream and so destroyed before it, while the handle is still open. It
        // keeps the size taken before the rewrite, since the file may have another length by the
        // time Unlock runs.
        struct TUnlock {
            TProjectDataImpl& d;
            TKwFileStream& s;
            int64_t size;
            ~TUnlock() { d.Unlock(&s, size); }
        } unlock{*FProjectData, stream, size};

        int64_t pos = 0;
        FileSeek(stream.Handle(), 0, 0, pos);
        // The raw bytes are kept undecoded, because the restore after a failed write needs them
        // exactly as they were.
        const std::string old = stream.ReadToEnd();
        ini.SetStrings(SplitTextLines(ProfileDecodeText(old)));

        data->Assign(*FProjectData);
        // Assign leaves these five alone; the file is rewritten from the copy.
        data->Guid = FProjectData->Guid;
        data->OrvelleProjectId = FProjectData->OrvelleProjectId;
        data->OrvelleCostEstimationId = FProjectData->OrvelleCostEstimationId;
        data->CostEvalLktFilterCode = FProjectData->CostEvalLktFilterCode;
        data->LastDrawingFile = FProjectData->LastDrawingFile;
        // If Updated reports a change, the copy takes its settings from the text just read;
        // otherwise those in memory are written.
        if (FProjectData->Updated(&stream)) data->ReadFromIni(ini);
        // The texts come from the file, not from FProjectText, so unsaved changes to them in
        // memory are not written by drawing a number.
        text->ReadFromIni(ini);
        TestPoint(kCounterReadTestPoint);

        const int32_t next = data->GetCounter(Index) + 1;
        data->SetCounter(Index, next);
        // The loaded settings get the new number alone; other values read again from the file stay
        // in the copy.
        FProjectData->SetCounter(Index, next);
        result = next;

        // Same order as in Save: settings first, then the texts, because the settings rewrite the
        // section they share.
        data->WriteToIni(ini);
        data->SaveCounterToIni(ini);
        text->WriteToIni(ini);
        TStrings lines;
        ini.GetStrings(lines);
        std::string bytes;
        for (const std::string& l : lines) bytes += l + "\r\n";
        // Converted before the length is used: an "ä" takes two bytes in UTF-8 and one in CP1252,
        // and both the write and the cut count the converted bytes.
        bytes = Utf8ToCp1252(bytes);
        // Written over the old text from offset 0, then cut: a failed write puts the old bytes
        // back instead of leaving an empty file that would read as a legacy one.
        size_t done = 0;
        uint32_t error = FileWriteAt(stream.Handle(), bytes.data(), bytes.size(), 0, done);
        // A short write without an error code, say 500 of 800 bytes, is treated as a full disk so
        // that the old text is restored.
        if (error == 0 && done != bytes.size()) error = ERROR_DISK_FULL;
        // Needed when the text shrinks: 850 bytes written over 900 would leave the last 50 old
        // bytes at the end.
        if (error == 0) error = FileTruncate(stream.Handle(), static_cast<int64_t>(bytes.size()));
        if (error != 0) {
            size_t back = 0;
            // The codes of the restore go into no variable, so the exception carries the error of
            // the write or cut that failed first.
            FileWriteAt(stream.Handle(), old.data(), old.size(), 0, back);
            FileTruncate(stream.Handle(), static_cast<int64_t>(old.size()));
            throw EInOutError(kStreamWriteErrorText, static_cast<int32_t>(error));
        }
    } catch (std::exception& e) {
        ShowExceptionAt(e, kObjectDataCounterTag);
    }
    return result;
}

bool TProjectInfoImpl::CanCreateExclusivFile() { return FExclObject->IsExclusive(); }

// Goes through the same IsExclusive call as CanCreateExclusivFile and drops the answer, so asking
// and opening do the same work.
void TProjectInfoImpl::CreateAndOpenExclusiveFile() { FExclObject->IsExclusive(); }

void TProjectInfoImpl::CloseExclusiveFile() { FExclObject->Close(); }

// ---- TProjectManagerImpl ------------------------------------------------------------------

TProjectManagerImpl::TProjectManagerImpl() = default;

TProjectManagerImpl::~TProjectManagerImpl()
{
    // Both roles are plain pointers into FProjectList and are cleared before the list destroys the
    // entries. The transfer projects are owned by their own members.
    FActiveProject = FActiveCatalog = nullptr;
    FProjectList.clear();
}

// Expects an expanded path. The pointer returned still belongs to the list, and transfer projects
// are not found because they are not listed.
TProjectInfoImpl* TProjectManagerImpl::Find(const std::string& ANormalised) const
{
    for (const auto& p : FProjectList)
        if (SamePath(p->Directory(), ANormalised)) return p.get();
    return nullptr;
}

// Destroys the entry, so pointers to it that GetProject gave out end here. Null or an unlisted
// pointer changes nothing.
void TProjectManagerImpl::RemoveEntry(TProjectInfoImpl* AEntry)
{
    auto it = std::find_if(FProjectList.begin(), FProjectList.end(), [&](const auto& p) { return p.get() == AEntry; });
    if (it != FProjectList.end()) FProjectList.erase(it);
}

// Returns a pointer owned by the list, or null if the project is not listed and its folder does
// not exist. A listed project is loaded again, so earlier holders of the pointer see the new
// values too.
TProjectInfoImpl* TProjectManagerImpl::GetProject(const std::string& APath)
{
    CheckProjectPath(APath);
    const std::string path = ExpandObjektPath(APath);
    if (TProjectInfoImpl* p = Find(path)) {
        p->Load();
        return p;
    }
    if (!FolderExists(path)) return nullptr;
    auto p = std::make_unique<TProjectInfoImpl>();
    p->SetDirectory(path);
    // Loaded before it is listed: if Load raises, the list stays as it was.
    p->Load();
    FProjectList.push_back(std::move(p));
    return FProjectList.back().get();
}

void TProjectManagerImpl::CloseProject(const std::string& APath)
{
    CheckProjectPath(APath);
    TProjectInfoImpl* p = Find(ExpandObjektPath(APath));
    // An entry that still has a role stays open, since the role's pointer would otherwise outlive
    // it; an unknown path is ignored.
    if (!p || p == FActiveProject || p == FActiveCatalog || p == FTransferProject.get() ||
        p == FTransferCatalog.get())
        return;
    RemoveEntry(p);
}

// Unlike GetProject, it makes an entry even when the folder is missing: the result is then false,
// but the role is filled. Opening the same folder again builds a new entry, unless that entry is
// also the active catalogue.
bool TProjectManagerImpl::OpenActiveProject(const std::string& APath)
{
    CheckProjectPath(APath);
    CloseActiveProject();
    const std::string path = ExpandObjektPath(APath);
    FActiveProject = Find(path);
    if (!FActiveProject) {
        auto p = std::make_unique<TProjectInfoImpl>();
        p->SetDirectory(path);
        FProjectList.push_back(std::move(p));
        FActiveProject = FProjectList.back().get();
    }
    FActiveProject->Load();
    return FActiveProject->ProjectData().LastResult();
}

void TProjectManagerImpl::CloseActiveProject()
{
    if (!FActiveProject) return;
    TProjectInfoImpl* p = FActiveProject;
    FActiveProject = nullptr;
    // A folder open as both project and catalogue shares one entry: closing the project leaves it
    // to the catalogue, and CloseActiveCatalog then removes it.
    if (p != FActiveCatalog) RemoveEntry(p);
}

bool TProjectManagerImpl::OpenActiveCatalog(const std::string& APath)
{
    CheckProjectPath(APath);
    // A catalogue that is also the active project stays listed; only the role is given up.
    CloseActiveCatalog();
    const std::string path = ExpandObjektPath(APath);
    FActiveCatalog = Find(path);
    if (!FActiveCatalog) {
        auto p = std::make_unique<TProjectInfoImpl>();
        p->SetDirectory(path);
        FProjectList.push_back(std::move(p));
        FActiveCatalog = FProjectList.back().get();
    }
    FActiveCatalog->Load();
    return FActiveCatalog->ProjectData().LastResult();
}

void TProjectManagerImpl::CloseActiveCatalog()
{
    if (!FActiveCatalog) return;
    TProjectInfoImpl* p = FActiveCatalog;
    FActiveCatalog = nullptr;
    if (p != FActiveProject) RemoveEntry(p);
}

namespace {

// The slot owns its project outside FProjectList, so a folder can be open here and as an active
// project with separate data. After a failed load the slot stays filled and the result is false.
bool OpenTransfer(std::unique_ptr<TProjectInfoImpl>& Slot, const std::string& APath)
{
    CheckProjectPath(APath);
    Slot.reset();
    Slot = std::make_unique<TProjectInfoImpl>();
    Slot->SetDirectory(APath);
    Slot->Load();
    return Slot->ProjectData().LastResult();
}

}  // namespace

bool TProjectManagerImpl::OpenTransferProject(const std::string& APath) { return OpenTransfer(FTransferProject, APath); }

void TProjectManagerImpl::CloseTransferProject() { FTransferProject.reset(); }

bool TProjectManagerImpl::OpenTransferCatalog(const std::string& APath) { return OpenTransfer(FTransferCatalog, APath); }

void TProjectManagerImpl::CloseTransferCatalog() { FTransferCatalog.reset(); }

// Passes the settings, not the texts, to the active project or catalogue of the same folder and to
// the transfer project of that role. The project is tested first, so a folder with both roles
// updates the project side. Other folders are ignored.
void TProjectManagerImpl::Synchronize(const TProjectInfoImpl& AProjectInfo)
{
    TProjectInfoImpl* first = nullptr;
    TProjectInfoImpl* second = nullptr;
    if (FActiveProject && SamePath(FActiveProject->Directory(), AProjectInfo.Directory())) {
        first = FActiveProject;
        second = FTransferProject.get();
    } else if (FActiveCatalog && SamePath(FActiveCatalog->Directory(), AProjectInfo.Directory())) {
        first = FActiveCatalog;
        second = FTransferCatalog.get();
    } else {
        return;
    }
    // The cast gives access to ProjectData(); the source is just read. If it is the active entry
    // itself, SetProjectData skips the copy onto itself and the transfer side is still updated.
    TProjectInfoImpl& source = const_cast<TProjectInfoImpl&>(AProjectInfo);
    first->SetProjectData(source.ProjectData());
    if (second) second->SetProjectData(source.ProjectData());
}

}  // namespace kw

// ---- registration -------------------------------------------------------------------------

namespace kw {

namespace {

// The project data's side of the foundation's services. The names are those of this
// process, determined once.
class TObjectDataServices : public TProjectDataServices {
public:
    void ReadNetUserName(std::string& UserName, std::string& Result) override
    {
        netz::ReadNetUserName(UserName, Result);
    }
    void GetMachineName(std::string& Name) override { Name = netz::GetMachineName(); }
    TProjectManager& ProjectManager() override
    {
        // Made at the first request and kept until the services object is destroyed.
        if (!FManager) FManager = std::make_unique<TProjectManagerImpl>();
        return *FManager;
    }
    std::unique_ptr<TProjectManagerImpl> FManager;
};

// Owns the services; RegisterProjectDataServices is handed the bare pointer, so this object has to
// live as long as it is registered.
std::unique_ptr<TObjectDataServices> g_services;

}  // namespace

// A repeated call keeps the existing services, and with them the open projects, and registers them
// again. Exceptions become false because the function is noexcept.
bool ObjectDataInitialization() noexcept
{
    try {
        if (!g_services) g_services = std::make_unique<TObjectDataServices>();
        RegisterProjectDataServices(g_services.get());
        return true;
    } catch (...) {
        return false;
    }
}

void ObjectDataFinalization() noexcept
{
    if (!g_services) return;
    // Taken out of the registration before the object is destroyed, so that no registered pointer
    // to it remains.
    RegisterProjectDataServices(nullptr);
    try {
        // Destroys the manager as well, and with it all projects still open.
        g_services.reset();
    } catch (...) {
    }
}

}  // namespace kw
