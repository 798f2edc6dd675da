#include "masterdata/tb_formular.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Files.h"
#include "PathInfo.h"
#include "QUtils_Files.h"
#include "QVars.h"
#include "SameText.h"
#include "TestPoint.h"
#include "TextCodec.h"
#include "c_MachineConfig.h"
#include "c_SystemInfo.h"
#include "core/DbWriteLock.h"
#include "std_tb.h"

namespace kw {

const TStdTBClassInfo kTTbFormularClass{"TTbFormular", CreateTableOf<TTbFormular>, TTbFormular::InitRecordOf};

namespace {

// The title's place when the file starts with the two words 2 and 2.
constexpr std::size_t kTitleAfterWords = 4;
constexpr std::uint16_t kTitleMarkWord = 2;

// Whether the name matches the form files' pattern "*.Q*" ('*' spans dots, any case).
bool IsFormFileName(std::string_view aName)
{
    for (std::size_t at = aName.find('.'); at != std::string_view::npos; at = aName.find('.', at + 1))
        if (at + 1 < aName.size() && AnsiSameText(aName.substr(at, 2), ".Q")) return true;
    return false;
}

std::uint16_t WordAt(const unsigned char* aBytes, std::size_t aAt)
{
    return static_cast<std::uint16_t>(aBytes[aAt] | (aBytes[aAt + 1] << 8));
}

// The form file's title in Windows-1252, not cut (see TTbFormular::InitTable).
std::string FormTitle(const std::string& aPath)
{
    std::int32_t fd = -1;
    if (FileOpen(aPath, FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting, fd) != 0) return {};
    unsigned char head[kFormularHeadBytes];
    std::size_t got = 0;
    while (got < sizeof head) {
        std::size_t done = 0;
        if (FileRead(fd, head + got, sizeof head - got, done) != 0 || done == 0) break;
        got += done;
    }
    FileClose(fd);
    if (got != kFormularHeadBytes && got != kFormularShortHeadBytes) return {};
    const std::size_t from =
        WordAt(head, 0) == kTitleMarkWord && WordAt(head, 2) == kTitleMarkWord ? kTitleAfterWords : 0;
    std::u16string title;
    for (std::size_t at = from; at + 1 < got; at += 2) {
        const char16_t unit = WordAt(head, at);
        if (unit == 0) break;
        title.push_back(unit);
    }
    return Utf16ToCp1252(title);
}

}  // namespace

void TTbFormular::InitTable()
{
    const ComPtr<IStdDB> db = Db();
    TSystemInfo* info = SystemInfo();
    if (!db || !info || !info->FSyskonMachine()) return;
    // Test and fill under one write lock: two processes meeting the empty table fill it once.
    const TDbWriteLock lock(db);
    if (!lock.Locked()) return;
    TestPoint("Formular.InitTable");
    // Only a table found empty is filled: a read that fails otherwise leaves it as it is.
    if (!GetFirstKey(nullptr, '1', '1', string255{}, false).empty()) return;
    if (const std::int32_t code = db->GetError(); code != 0 && code != DKE_NoRecordFound) return;

    const std::string folder = AddBackslash(info->FSyskonMachine()->FormularDirectory());
    std::vector<TFolderEntry> entries;
    if (ListFolder(folder, entries) != 0) return;
    // In name order, so that the ids do not depend on the order the folder lists them in.
    std::sort(entries.begin(), entries.end(),
              [](const TFolderEntry& a, const TFolderEntry& b) { return a.name < b.name; });
    for (const TFolderEntry& entry : entries) {
        if (entry.isFolder || !IsFormFileName(entry.name)) continue;
        const std::string path = folder + entry.name;
        TPathStat st;
        if (PathStat(path, st) != 0 || !st.isRegularFile) continue;
        const std::string name = Utf8ToCp1252(entry.name);
        const std::string extension = name.substr(name.rfind('.'));
        if (extension.size() <= 2) continue;
        TFormularRecord r{};
        InitRec(&r);
        r.TYP = extension[2];
        if (extension.size() > 3) r.ART = extension[3];
        r.Datei.AssignBytes(name.substr(0, name.find('.')));
        r.Bezeichnung.AssignBytes(FormTitle(path));
        UpDateRec(&r, '1', string255{});
    }
}

void TTbFormular::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TFormularRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TFormularRecord::Id)) return;
    r.TYP = DataCheck->CheckCode("TYP", r.TYP, DK_FILL_CHAR, kFormularTypCodes, "");
    r.ART = DataCheck->CheckCode("ART", r.ART, DK_FILL_CHAR, kFormularArtCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
