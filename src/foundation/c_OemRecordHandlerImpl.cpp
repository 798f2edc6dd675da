/*
 * Reads branding texts and pictures from a resource file beside the program's own module and fills
 * an OEM record with them. The constructor finds the file, checks its version and loads it, or
 * throws, so later calls start from a filled collection. Texts and pictures both come through
 * GetResource, which descrambles an item's bytes in place, and a guard gives those bytes back
 * after use. Loading a record also sets the process-wide current module and display names, and a
 * mutex-guarded fallback web address fills in where the text has none.
 */
#include "c_OemRecordHandlerImpl.h"

#include <mutex>

#include "FixedNames.h"
#include "Format.h"
#include "Modules.h"
#include "PathText.h"
#include "PictureDecoders.h"
#include "PrivateProfile.h"
#include "QUtils_Files.h"
#include "QUtils_Text.h"
#include "QVars.h"
#include "SameText.h"
#include "c_CRYPT.h"
#include "c_KwIniFiles.h"

namespace kw {

namespace {

std::mutex g_settingMu;
std::string g_defaultWebAddress2;  // empty: kOemDefaultWebAddress2; guarded by g_settingMu

// The first count characters of text.
std::string Cut(const std::string& text, std::size_t count) { return text.substr(0, Utf8PrefixBytes(text, count)); }

std::string Short(const std::string& text) { return Cut(text, kOemShortText); }

// Releases an item's bytes on every way out, so that the next read takes them afresh.
class TReleaseGuard {
public:
    explicit TReleaseGuard(TResourceItem* AItem) : FItem(AItem) {}
    ~TReleaseGuard()
    {
        // Null is accepted, so callers can set up the guard before they test whether the item was
        // found.
        if (FItem) FItem->ReleaseData();
    }
    TReleaseGuard(const TReleaseGuard&) = delete;
    TReleaseGuard& operator=(const TReleaseGuard&) = delete;

private:
    TResourceItem* FItem;
};

std::string NotFound(int AName) { return Format(kNuvakResourceNotFound, {std::to_string(AName)}); }

// Line 0's part APart (1 to 5): part 1 runs to the first ';', each further one to the next;
// from the first part without its ';' on, the parts are empty.
std::string LinePart(const std::string& ALine, int APart)
{
    // With "A;B;C" part 1 gives "A" and part 2 gives "B", but part 3 is empty because no ';'
    // follows the C.
    std::size_t from = 0;
    for (int part = 1;; ++part) {
        const std::size_t semicolon = ALine.find(';', from);
        if (semicolon == std::string::npos) return std::string();
        if (part == APart) return ALine.substr(from, semicolon - from);
        from = semicolon + 1;
    }
}

}  // namespace

std::string OemDefaultWebAddress2()
{
    std::lock_guard lock(g_settingMu);
    return g_defaultWebAddress2.empty() ? std::string(kOemDefaultWebAddress2) : g_defaultWebAddress2;
}

void SetOemDefaultWebAddress2(const std::string& AValue)
{
    std::lock_guard lock(g_settingMu);
    // An empty value brings the built-in address back.
    g_defaultWebAddress2 = AValue;
}

TOemRecordHandler::TOemRecordHandler() : FResourceCollection(std::make_unique<TResourceCollection>())
{
    // Only beside our own file: when its folder cannot be told, nothing is searched elsewhere.
    const std::string folder = StripTrailingSlashes(ExtractFilePath(OwnModulePath()));
    const std::optional<std::string> found =
        folder.empty() ? std::nullopt : FindFixedName(folder, kNuvakFileName);
    // The name is settled before the throw so that the message can show the full path, or the bare
    // file name when the folder is unknown.
    FNuvakName = found ? *found : folder.empty() ? std::string(kNuvakFileName) : JoinPath(folder, kNuvakFileName);
    if (!found) throw ENUVAKException(Format(kNuvakCannotOpen, {FNuvakName}));
    // Zeroed so that a version read that fills in nothing does not leave stray numbers to compare.
    t_Version version{};
    GetFileVersion(version, FNuvakName);
    if (version.MainVersion != kNuvakMajorVersion) throw ENUVAKException(Format(kNuvakInvalidVersion, {FNuvakName}));
    FResourceCollection->LoadFromFile(FNuvakName);
    if (FResourceCollection->Count() == 0) throw ENUVAKException(Format(kNuvakResourceNotFound, {FNuvakName}));
}

// Null means no such item; an item may still come back without data, so callers test both.
TResourceItem* TOemRecordHandler::GetResource(int AType, int AName)
{
    TResourceItem* item = FResourceCollection->FindResource(std::to_string(AType), std::to_string(AName), kOemLanguage);
    if (!item) return nullptr;
    if (TResourceData* data = item->ResourceData()) {
        // Descrambling is its own inverse: kept bytes are descrambled only once.
        if (!item->Decoded()) {
            CryptBuffer(data->Content().data(), data->Content().size());
            item->SetDecoded(true);
        }
        data->Seek(0);
    }
    return item;
}

TStrings TOemRecordHandler::ReadText()
{
    TResourceItem* item = GetResource(kOemResTypeText, kOemResText);
    TReleaseGuard release(item);
    TResourceData* data = item ? item->ResourceData() : nullptr;
    if (!data) throw ENUVAKException(NotFound(kOemResText));
    const std::vector<uint8_t>& bytes = data->Content();
    // The result is built before the guard's destructor runs, so the view over the bytes stays
    // valid while it is read.
    return SplitTextLines(ProfileDecodeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// A missing picture gives false and leaves APicture alone; one that is present but cannot be
// decoded throws.
bool TOemRecordHandler::LoadPicture(int AName, bool AJpeg, TKwPicture& APicture)
{
    TResourceItem* item = GetResource(kOemResTypePicture, AName);
    TReleaseGuard release(item);
    TResourceData* data = item ? item->ResourceData() : nullptr;
    if (!data) return false;
    const std::vector<uint8_t>& bytes = data->Content();
    const bool decoded = AJpeg ? DecodeJpeg(bytes.data(), bytes.size(), APicture)
                               : DecodeBitmap(bytes.data(), bytes.size(), APicture);
    if (!decoded) throw ENUVAKException(Format(kNuvakInvalidPicture, {std::to_string(AName)}));
    return true;
}

bool TOemRecordHandler::LoadAsStrings(TStrings* AStrings)
{
    if (!FResourceCollection || !AStrings) throw ENUVAKException(NotFound(kOemResText));
    *AStrings = ReadText();
    return true;
}

// A picture that cannot be decoded throws after the texts are stored, which leaves the record
// partly filled.
bool TOemRecordHandler::Load(IAvaOemRecord* AOEMRecord)
{
    if (!FResourceCollection || !AOEMRecord) return false;
    IAvaOemRecord& r = *AOEMRecord;
    const TStrings lines = ReadText();
    // Tested before the record is touched; the fixed indexes up to 34 below count on this minimum.
    if (lines.size() < kOemMinLines) throw ENUVAKException(kNuvakInvalidStream);

    // Goes first because the module name is looked up right after it, and CurrentModul later
    // decides the product name and picture 0.
    r.SetLineText(32, lines[32]);
    FindModulByName(r.ModuleName(), CurrentModul);
    r.SetLineText(31, lines[31]);

    for (int part = kOemFirstPart; part <= kOemLastPart; ++part) {
        r.SetLinePart(part, Short(LinePart(lines[0], part)));
        if (part == 1) MainProductDisplayName = Cut(r.MainProductName(), kOemDisplayNameLength);
        if (part == 3) TesslyDisplayName = Cut(r.TesslyProductName(), kOemDisplayNameLength);
    }
    r.SetCurrentProductName(CurrentModul == t_Modul::Tessly ? r.TesslyProductName() : r.MainProductName());
    r.SetMakerName(kOemMakerName);

    for (int line = 1; line <= 28; ++line) {
        const std::string& text = lines[static_cast<std::size_t>(line)];
        if (line == 15 && text.find(":=") != std::string::npos) continue;
        if (line == 24) {
            r.SetLineText(line, text);
        } else if (line == 19) {
            // Trimmed before the cut, so leading blanks do not use up the length.
            r.SetLineText(line, Short(std::string(Trim(text))));
        } else {
            r.SetLineText(line, Short(text));
        }
        if (line == 10) r.SetBrandingFlag(true);
        if (line == kOemLineWebAddress) {
            // Meant for addresses that begin with "www."; one with a scheme in front loses its
            // first four characters all the same.
            const std::string web = r.WebAddress();
            if (web.find("www.") != std::string::npos) r.SetLineText(line, web.substr(Utf8PrefixBytes(web, 4)));
        }
    }
    r.SetLineText(29, lines[29]);
    r.SetLineText(30, lines[30]);
    r.SetLineText(33, lines[33]);
    r.SetLineText(34, Short(lines[34]));
    if (lines.size() > 36 && !lines[35].starts_with("_")) {
        r.SetLineText(35, lines[35]);
        r.SetLineText(36, lines[36]);
    }

    auto main = std::make_unique<TKwPicture>();
    if (LoadPicture(kOemResMainPicture, false, *main)) r.SetMainPicture(std::move(main));

    const int picture0 = CurrentModul == t_Modul::Tessly ? kOemResPicture0Tessly
                         : (CurrentModul == t_Modul::Drevik || CurrentModul == t_Modul::UMBRELBrowser)
                             ? kOemResPicture0Drevik
                             : kOemResPicture0;
    if (TKwPicture* target = r.Picture(0)) LoadPicture(picture0, false, *target);

    // The fallbacks come after the lines are stored, so an entry from the text wins.
    if (r.WebAddress2().empty()) r.SetLineText(kOemLineWebAddress2, OemDefaultWebAddress2());
    if (r.AvaIniPath().empty()) r.SetLineText(kOemLineAvaIniPath, kOemDefaultAvaIniPath);

    if (AnsiUpperCase(r.OemName()).find(kOemBrandJpegPictures) != std::string::npos) {
        // Starts at 1 since picture 0 is chosen above; picture 3, for instance, is read from
        // resource kOemResJpegBase + 3.
        for (int i = 1; i < kOemPictureCount; ++i) {
            if (TKwPicture* target = r.Picture(i)) LoadPicture(kOemResJpegBase + i, true, *target);
        }
    }
    return true;
}

}  // namespace kw
