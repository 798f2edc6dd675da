// The settings object base: which file a load reads, reloading only on change, the save with
// [Globals] first in one locked rewrite, the counter's locks and the list encodings; and the
// project texts.
#include <sstream>

#include "Clock.h"
#include "ErrorClasses.h"
#include "Exception.h"
#include "Files.h"
#include "FixedNames.h"
#include "Format.h"
#include "PrivateProfile.h"
#include "ConfigValues.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_IniFiles.h"
#include "QUtils_Locking.h"
#include "QUtils_Modul.h"
#include "QUtils_Text.h"
#include "PathText.h"
#include "SameText.h"
#include "SysErrorMessage.h"
#include "TextCodec.h"
#include "c_ObjectData.h"
#include "c_TextSearch.h"

namespace kw {

namespace {

// The name with its extension replaced (the extension starts at the last '.' of the name part).
std::string WithExtension(const std::string& AFileName, const std::string& AExt)
{
    // A dot that stands before the last slash belongs to a folder, so ".bak" turns "/a.b/name"
    // into "/a.b/name.bak", while "/p/ObjectData.dat" becomes "/p/ObjectData.bak".
    const size_t slash = AFileName.find_last_of('/');
    const size_t dot = AFileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return AFileName + AExt;
    return AFileName.substr(0, dot) + AExt;
}

// The legacy names in their own spelling: a backup is named after it, whatever the spelling of
// the file on disk.
const char* const kLegacyFixedNames[] = {kProjectDataLegacyName, kProjectTextLegacyName, kProjectDataExtName};

// The ".bak" name of a legacy file, spelled as the system spells it and found in any spelling.
std::string BackupName(const std::string& AFileName)
{
    // A name that matches none of the legacy constants keeps the spelling it came with.
    std::string own = ExtractFileName(AFileName);
    for (const char* fixed : kLegacyFixedNames)
        if (SameText(own, fixed)) own = fixed;
    return ResolveFixedName(ExtractFilePath(AFileName), WithExtension(own, ".bak"));
}

// A folder of that name, or a path whose status cannot be read, counts as not existing.
bool FileExists(const std::string& AFileName)
{
    TPathStat st;
    return PathStat(AFileName, st) == 0 && st.isRegularFile;
}

// The memory ini's text as file bytes: its lines ended by CR LF, in CP1252.
std::string MemIniBytes(const TKwMemIniFile& AIni)
{
    // The last line gets its CR LF as well, and an ini without lines gives no bytes at all.
    TStrings lines;
    AIni.GetStrings(lines);
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return Utf8ToCp1252(text);
}

// Releases what Lock took when a later step fails.
struct TRangeLock {
    int32_t fd;
    int64_t size;
};

}  // namespace

// Identifies a state of the file by more than its time: device and inode change when another file
// takes the name, even with equal time and size. Any failure to read the status is reported as
// Missing, and the other fields then keep their defaults.
TObjectFileAge ObjectFileAge(const std::string& FileName)
{
    TObjectFileAge age;
    TPathStat st;
    if (PathStat(FileName, st) != 0) {
        age.Kind = TObjectFileAge::Missing;
        return age;
    }
    age.Kind = TObjectFileAge::Present;
    age.WriteTime = st.writeTime;
    age.Size = st.size;
    age.Device = st.device;
    age.Inode = st.inode;
    return age;
}

// ---- TBaseObjectData ----------------------------------------------------------------------

TBaseObjectData::~TBaseObjectData() = default;

// Puts the object into its starting state. The remembered file age is reset as well, so the next
// Load is not compared with a file read in an earlier use.
void TBaseObjectData::Create(bool AReadOnly)
{
    FShowWarning = false;
    Init();
    FReadOnly = AReadOnly;
    FFileDateTime = TObjectFileAge{};
}

// The field values come from the SetDefaults of the concrete class, as TProjectTextData's, which
// clears its two texts.
void TBaseObjectData::Init()
{
    FStates = TObjectStates{};
    FModified = false;
    SetDefaults();
}

// Hook for a derived class that has to arrange files before the read; LoadOrConvert looks for the
// file again after this call.
void TBaseObjectData::BeforeLoad(const std::string&) {}

std::string TBaseObjectData::FixedFileName(const char* AName) const
{
    return ResolveFixedName(AddBackslash(FPath), AName);
}

std::string TBaseObjectData::IniFileName() const { return FixedFileName(kObjectDataIniName); }

// The comparison is exact, so the same folder in another spelling counts as a new path. Load's
// result is not returned here; it stays in FLastResult.
void TBaseObjectData::SetPath(const std::string& Value)
{
    if (Value == FPath) return;
    FPath = Value;
    Load();
}

// Compares the age of the Ini, even when a legacy file will be the source. The age is taken before
// the read and stored after it: a change made meanwhile, including the Ini that a conversion
// writes, differs from the stored age and makes the next Load read again.
bool TBaseObjectData::Load()
{
    FLastResult = true;
    const TObjectFileAge age = ObjectFileAge(IniFileName());
    // An unchanged file counts as success, and the fields stay as they are, with any edits made
    // since the last read.
    if (age == FFileDateTime) return FLastResult;
    LoadOrConvert(ReadFileName());
    AfterLoad();
    FFileDateTime = age;
    return FLastResult;
}

// Picks one of three sources. A legacy file wins, even over an existing Ini, and is converted;
// else the Ini is read without conversion; with neither, nothing is read, FLastResult becomes
// false and the current values are saved as a new Ini unless the object is read-only.
void TBaseObjectData::LoadOrConvert(const std::string& AFileName)
{
    FLastResult = true;
    bool convert = false;
    BeforeLoad(AFileName);
    // The backup step may have put the legacy file back under its own spelling.
    const std::string fileName = FileExists(AFileName) ? AFileName : ReadFileName();
    std::string source = fileName;
    std::string extFile;
    if (FileExists(fileName)) {
        convert = true;
        extFile = FixedFileName(kProjectDataExtName);
    } else if (FileExists(IniFileName())) {
        source = IniFileName();
    } else {
        convert = true;
        FLastResult = false;
        source.clear();
    }
    if (!source.empty()) {
        try {
            std::string bytes;
            if (int code = ProfileReadFileBytes(source, bytes)) {
                throw Exception(Format(kFileOpenErrorFormat, {source, SysErrorMessage(static_cast<uint32_t>(code))}));
            }
            // The raw bytes are kept beyond the read, because Updated later compares the file with
            // them.
            FMemoryStream = bytes;
            std::istringstream in(FMemoryStream);
            // Many readers take the current field as the value of a missing key, so without this
            // reset such a key would show the value of the project loaded before.
            SetDefaults();
            ReadFromStream(in);
            // The extension file belongs to the legacy format, hence its name is set just in that
            // case. It is read second, on top of the values of the main file.
            if (!extFile.empty() && FileExists(extFile)) {
                std::string ext;
                if (int code = ProfileReadFileBytes(extFile, ext)) {
                    throw Exception(Format(kFileOpenErrorFormat, {extFile, SysErrorMessage(static_cast<uint32_t>(code))}));
                }
                FMemoryStream = std::move(ext);
                std::istringstream extIn(FMemoryStream);
                ReadFromExtStream(extIn);
            }
        } catch (std::exception& e) {
            ShowExceptionAt(e, kObjectDataReadTag);
        }
    }
    // A read-only object keeps the converted values in memory and leaves the folder untouched.
    if (!convert || FReadOnly) return;
    // Without a legacy file the name of this step is ObjectData.dat in the folder.
    const std::string name = FileExists(fileName) ? fileName : WithExtension(IniFileName(), ".dat");
    FLastResult = Save();
    const std::string bak = BackupName(name);
    // Frees the backup name before the legacy file takes it. If the move fails, the legacy file
    // stays in place and is again the preferred source of the next read.
    FileDeleteIfUnused(bak);
    if (FileExists(name) && FileMove(name, bak) != 0) {
        ModulDebugOut("Datei : " + name + "kann nicht umbeannt werden.");
    }
}

// DoSave catches its own standard exceptions, so such a failure comes back as false with its text
// in FLastErrorString, without a message from here.
bool TBaseObjectData::Save()
{
    try {
        DoSave(IniFileName());
    } catch (std::exception& e) {
        ShowExceptionAt(e, kObjectDataSaveTag);
        return false;
    }
    return FLastResult;
}

// Rewrites the file from its own content: the bytes are read, changed as an ini in memory and put
// back, so sections that WriteToIni does not touch survive. FLastResult stays false until Replace
// has succeeded.
void TBaseObjectData::DoSave(const std::string& AFileName)
{
    FLastResult = false;
    FLastErrorString.clear();
    try {
        // Read, change and write in one hold of the file: a counter that another process
        // increments meanwhile waits for the content lock instead of being overwritten.
        ProfileFileWriter target;
        std::string lastMsg;
        // The first try is not counted as a repeat: with 3 repeats there would be four opens and
        // three waits before the exception.
        for (int attempt = 0;; ++attempt) {
            // Asked before Open, and used just to word the message as a failed open or a failed
            // create.
            const bool exists = FileSearch(AFileName) == 0;
            const int code = target.Open(AFileName, true, false, true);
            if (code == 0) break;
            const std::string sys = SysErrorMessage(static_cast<uint32_t>(code));
            lastMsg = Format(kSaveOpenErrorFormat,
                             {Format(exists ? kFileOpenErrorFormat : kFileCreateErrorFormat, {AFileName, sys}), sys,
                              exists ? kOpenModeReadWriteDenyWrite : kOpenModeCreate});
            if (attempt >= kMemIniOpenRepeats) throw Exception(lastMsg);
            SleepMs(kMemIniOpenRetryWaitMs);
        }
        std::string bytes;
        if (int code = target.Read(bytes)) {
            throw EInOutError(kStreamReadErrorText, code);
        }
        // The lines come from the bytes read through target, which is still held, so the changes
        // are based on the content that Replace will overwrite.
        TKwMemIniFile ini{std::string()};
        ini.SetFileName(AFileName);
        ini.SetStrings(SplitTextLines(ProfileDecodeText(bytes)));
        TStrings sections;
        ini.ReadSections(sections);
        // Erasing removes one occurrence at a time.
        for (size_t i = 0; i < sections.size(); ++i) ini.EraseSection(kObjectDataGlobals);
        ini.WriteString(kObjectDataGlobals, "FileTyp", kObjectDataFileTyp);
        ini.MoveSection(kObjectDataGlobals, 0);
        WriteToIni(ini);
        const std::string out = MemIniBytes(ini);
        if (int code = target.Replace(out)) {
            FLastErrorString = std::string(kStreamWriteErrorText) + "\r\n" + SysErrorMessage(static_cast<uint32_t>(code));
        } else {
            FLastResult = true;
        }
        target.Close();
        // Keeps what the file should now hold: the new bytes after a success, the old ones after a
        // failed Replace. After a good save Updated therefore reports no change.
        FMemoryStream = FLastResult ? out : bytes;
    } catch (std::exception& e) {
        FLastErrorString = e.what();
    }
}

// Compares contents, not times, so a file rewritten with the same bytes is not a change. A passed
// stream is read from its start and left there; its earlier position is lost. A read error is
// shown and answered with false.
bool TBaseObjectData::Updated(TKwFileStream* AStream)
{
    try {
        std::string bytes;
        if (AStream) {
            int64_t pos = 0;
            FileSeek(AStream->Handle(), 0, 0, pos);
            bytes = AStream->ReadToEnd();
            FileSeek(AStream->Handle(), 0, 0, pos);
        } else {
            const std::string name = IniFileName();
            if (int code = ProfileReadFileBytes(name, bytes)) {
                throw Exception(Format(kFileOpenErrorFormat, {name, SysErrorMessage(static_cast<uint32_t>(code))}));
            }
        }
        return bytes != FMemoryStream;
    } catch (std::exception& e) {
        ShowExceptionAt(e, kObjectDataUpdatedTag);
        return false;
    }
}

// Counts nested holds: Lock, Lock, Unlock, Unlock gives 1, 2, 1, 0, and the file is locked at the
// first and released at the last. A null stream just asks for the count. On failure it throws with
// the count still 0.
int32_t TBaseObjectData::Lock(TKwFileStream* AStream)
{
    if (!AStream) return FLockCount;
    if (FLockCount == 0) {
        int64_t size = 0;
        FileGetSize(AStream->Handle(), size);
        const std::string& name = AStream->FileName();
        if (DoLockingStream(*AStream, name, 0, static_cast<int32_t>(size), true) != kLockStreamOk) {
            throw Exception(Format(kFileOpenErrorFormat, {name, SysErrorMessage(ERROR_LOCK_VIOLATION)}));
        }
        // The content lock keeps whole-file readers and writers of other processes out until
        // Unlock; same budget as the range.
        uint32_t error = ERROR_LOCK_VIOLATION;
        // The error starts as a violation so that the loop is entered; the first try comes without
        // a pause.
        for (int attempt = 0; attempt < kLockStreamTries && error != 0; ++attempt) {
            if (attempt > 0) SleepMs(kLockStreamRetryWaitMs);
            error = FileLockRangeWait(AStream->Handle(), kProfileContentLockOffset, 1, FileLockMode::Exclusive,
                                      kLockStreamTryWaitMs);
        }
        if (error != 0) {
            // Gives back the byte range taken above, so a failed Lock leaves nothing held.
            DoLockingStream(*AStream, name, 0, static_cast<int32_t>(size), false);
            throw Exception(Format(kFileOpenErrorFormat, {name, SysErrorMessage(error)}));
        }
    }
    return ++FLockCount;
}

// Releases at the outermost call, content lock before byte range, the reverse of Lock. A negative
// size means the current one; a caller that changed the length in between must pass the size that
// was locked. A null stream lowers the count but releases nothing.
void TBaseObjectData::Unlock(TKwFileStream* AStream, int64_t ASize)
{
    if (FLockCount > 0) --FLockCount;
    if (FLockCount != 0 || !AStream) return;
    if (ASize < 0) FileGetSize(AStream->Handle(), ASize);
    FileUnlockRange(AStream->Handle(), kProfileContentLockOffset, 1);
    DoLockingStream(*AStream, AStream->FileName(), 0, static_cast<int32_t>(ASize), false);
}

// The search ends at the first hit, so the count is 0 or 1. The text is converted because the
// stream holds CP1252 bytes. The stream is left wherever the search stopped.
bool TBaseObjectData::TextFound(const std::string& AText, std::istream& AStream)
{
    FTextFoundCount = 0;
    TTextSearch search;
    search.SetText(Utf8ToCp1252(AText));
    search.SetStream(&AStream);
    search.SetOnFound([this](TTextSearch&, int64_t, bool& Stop) {
        ++FTextFoundCount;
        Stop = true;
    });
    search.Execute();
    return FTextFoundCount > 0;
}

bool TBaseObjectData::ReadIniText(std::istream& AStream)
{
    const bool ini = TextFound(kObjectDataIniMarker, AStream);
    // A search that ran to the end leaves the stream in a failed state in which seekg does
    // nothing, so the state is cleared first. On false the caller gets the stream rewound and can
    // read it as the legacy format.
    AStream.clear();
    AStream.seekg(0);
    if (!ini) return false;
    std::string bytes((std::istreambuf_iterator<char>(AStream)), std::istreambuf_iterator<char>());
    TKwMemIniFile mem{std::string()};
    mem.SetStrings(SplitTextLines(ProfileDecodeText(bytes)));
    ReadFromIni(mem);
    return true;
}

// ---- encodings ----------------------------------------------------------------------------

std::string TBaseObjectData::IntListToText(const TLevelIntList& AValues)
{
    // The encoders and decoders share this one member as working list, so its content is valid
    // just until the next of them runs.
    FHelperStrings.clear();
    for (int32_t v : AValues) FHelperStrings.push_back(std::to_string(v));
    return CommaText(FHelperStrings, TCommaQuoting::Ini);
}

void TBaseObjectData::TextToIntList(const std::string& AText, TLevelIntList& AValues)
{
    // Cleared first, so a short text leaves zeros: "5,10" sets levels 0 and 1 and the others to 0.
    // Items beyond kLevelCount are ignored.
    AValues.fill(0);
    FHelperStrings = CommaTextItems(AText);
    for (size_t i = 0; i < FHelperStrings.size() && i < kLevelCount; ++i)
        AValues[i] = ModulKeyToInteger(FHelperStrings[i]);
}

std::string TBaseObjectData::BoolListToText(const TLevelByteList& AValues)
{
    // The bytes are written as numbers, so a value other than 0 and 1 survives a save.
    FHelperStrings.clear();
    for (uint8_t v : AValues) FHelperStrings.push_back(std::to_string(v));
    return CommaText(FHelperStrings, TCommaQuoting::Ini);
}

void TBaseObjectData::TextToBoolList(const std::string& AText, TLevelByteList& AValues)
{
    // Same rules as TextToIntList, but an item keeps its low eight bits: 257 becomes 1.
    AValues.fill(0);
    FHelperStrings = CommaTextItems(AText);
    for (size_t i = 0; i < FHelperStrings.size() && i < kLevelCount; ++i)
        AValues[i] = static_cast<uint8_t>(ModulKeyToInteger(FHelperStrings[i]));
}

std::string TBaseObjectData::TextListToText(const TLevelTextList& AValues)
{
    FHelperStrings.assign(AValues.begin(), AValues.end());
    return CommaText(FHelperStrings, TCommaQuoting::Ini);
}

void TBaseObjectData::TextToTextList(const std::string& AText, TLevelTextList& AValues)
{
    for (std::string& s : AValues) s.clear();
    FHelperStrings = CommaTextItems(AText);
    for (size_t i = 0; i < FHelperStrings.size() && i < kLevelCount; ++i) AValues[i] = FHelperStrings[i];
}

// The brackets mark where the amount ends, which TextToAmount relies on when the amount itself
// contains a comma.
std::string TBaseObjectData::AmountToText(const TWaeBetrag& AValue)
{
    return CommaText({"[" + FloatToStrDot(AValue.Betrag) + "]", std::to_string(AValue.IdWaehrung)},
                     TCommaQuoting::Ini);
}

// The base currency is set first and stays when the text names none.
void TBaseObjectData::TextToAmount(const std::string& AText, TWaeBetrag& AValue)
{
    AValue.IdWaehrung = ConfigValues().IdBasisWae();
    // "[1,234.50],12": the amount may hold the list's separator, so item 1 runs up to the ']'
    // that closes its '['; item 2 follows the next ','.
    std::string_view text = Trim(AText);
    std::string amount;
    std::string_view rest;
    // For "[1,234.50],12" the ']' is at index 9, so eight characters from index 1 give "1,234.50";
    // the rest ",12" is cut after its comma to "12". Without a ']' everything after the '[' is the
    // amount.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        amount = std::string(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        rest = close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
        const size_t comma = rest.find(',');
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    } else {
        // Text without a leading '[': "12.5,3" gives 12.5 and currency 3. A quoted first item may
        // show its brackets just now, and then its first and last characters are dropped.
        std::vector<std::string> items = CommaTextItems(text);
        if (!items.empty()) amount = std::string(Trim(items[0]));
        if (amount.find('[') != std::string::npos && amount.size() >= 2) amount = amount.substr(1, amount.size() - 2);
        const size_t comma = text.find(',');
        rest = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    AValue.Betrag = StrToFloatDot(amount);
    std::vector<std::string> items = CommaTextItems(rest);
    if (!items.empty()) AValue.IdWaehrung = static_cast<int16_t>(ModulKeyToInteger(items[0]));
}

// ---- TProjectTextData ---------------------------------------------------------------------

TProjectTextData::~TProjectTextData() { Reset(); }

std::string TProjectTextData::ReadFileName() const { return FixedFileName(kProjectTextLegacyName); }

// Copies the two texts alone; path, file age and lock count stay those of the target.
void TProjectTextData::Assign(const TProjectTextData& Source)
{
    Beschreibung = Source.Beschreibung;
    ProjektLeiter = Source.ProjektLeiter;
}

void TProjectTextData::Reset()
{
    // No reader or writer of additional texts is attached in this library: the list stays empty.
    AddTextCaptionTemplate.clear();
}

void TProjectTextData::SetDefaults()
{
    ProjektLeiter.clear();
    Beschreibung.clear();
}

void TProjectTextData::AfterLoad() {}

// Ini text is handed to ReadFromIni. Otherwise the first line is the leader and the remaining ones
// the description: lines A, B, C give A and {B, C}. Empty input keeps the defaults.
void TProjectTextData::ReadFromStream(std::istream& AStream)
{
    if (ReadIniText(AStream)) return;
    std::string bytes((std::istreambuf_iterator<char>(AStream)), std::istreambuf_iterator<char>());
    TStrings lines = SplitTextLines(Cp1252ToUtf8(bytes));
    if (lines.empty()) return;
    ProjektLeiter = lines.front();
    Beschreibung.assign(lines.begin() + 1, lines.end());
}

void TProjectTextData::ReadFromExtStream(std::istream&) {}

void TProjectTextData::ReadFromIni(TCustomIniFile& AIni)
{
    ProjektLeiter = AIni.ReadString("Common", "Leader", ProjektLeiter);
    Beschreibung = CommaTextItems(
        AIni.ReadString("Common", "Description", CommaText(Beschreibung, TCommaQuoting::Ini)));
}

void TProjectTextData::WriteToIni(TCustomIniFile& AIni)
{
    AIni.WriteString("Common", "Leader", ProjektLeiter);
    // The section is not erased before this, so an empty description must remove its key, or the
    // old text would come back with the next read.
    if (!Beschreibung.empty()) {
        AIni.WriteString("Common", "Description", CommaText(Beschreibung, TCommaQuoting::Ini));
    } else {
        AIni.DeleteKey("Common", "Description");
    }
    Reset();
}

}  // namespace kw
