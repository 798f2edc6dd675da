// The loader of the branding library (Nuvak.DLL beside our own module): checks it, and copies
// its descrambled text and pictures into a branding record, or hands the text out as lines.
// Made through the table layer's object factory; one thread at a time per handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AvaOemRecordIntf.h"
#include "Exception.h"
#include "Interfaces.h"
#include "KWResources.h"
#include "KwCustomIniFile.h"

namespace kw {

// Every failure of the branding loader.
class ENUVAKException : public Exception {
public:
    using Exception::Exception;
};

// The branding library and its resources.
inline constexpr char kNuvakFileName[] = "Nuvak.DLL";
inline constexpr int32_t kNuvakMajorVersion = 2700;
inline constexpr uint16_t kOemLanguage = 1031;  // German; neutral as fallback
inline constexpr int kOemResTypeText = 302;
inline constexpr int kOemResTypePicture = 300;
inline constexpr int kOemResText = 32001;
inline constexpr int kOemResPicture0 = 32004;
inline constexpr int kOemResPicture0Tessly = 32005;
inline constexpr int kOemResMainPicture = 32006;
inline constexpr int kOemResPicture0Drevik = 32007;  // also for UMBRELBrowser
inline constexpr int kOemResJpegBase = 32007;        // + i for picture i (1 to 13)
inline constexpr std::size_t kOemMinLines = 35;
inline constexpr std::size_t kOemShortText = 255;  // characters of a "short" line
inline constexpr std::size_t kOemDisplayNameLength = 40;
inline constexpr char kOemMakerName[] = "KRONWALD";
inline constexpr char kOemBrandJpegPictures[] = "CASTORA";
inline constexpr char kOemDefaultAvaIniPath[] = "kronwald\\torvik\\ava.ini";
inline constexpr char kOemDefaultWebAddress2[] = "https://example.invalid/";

// Failure texts.
inline constexpr char kNuvakCannotOpen[] = "Cannot open file %s";
inline constexpr char kNuvakInvalidVersion[] = "Invalid file version: %s";
inline constexpr char kNuvakResourceNotFound[] = "Resource %s not found";
inline constexpr char kNuvakInvalidStream[] = "Invalid stream format";
inline constexpr char kNuvakInvalidPicture[] = "Invalid picture resource %s";

// The default second web address given to a record whose branding names none: a setting of
// the embedding program, kOemDefaultWebAddress2 until set. An empty text restores the default.
std::string OemDefaultWebAddress2();
void SetOemDefaultWebAddress2(const std::string& AValue);

// Methods in their slot order (IInterface holds 0-2).
struct IOemRecordHandler : IInterface {
    static constexpr GUID iid = MakeGuid("{04F937C1-5C3D-4AAB-8328-F8C8F831C0A8}");
    // 3: fills the record from the branding library; false when the handler has no resource
    // collection or no record is given. Throws ENUVAKException when the text is missing or too short, or a picture
    // cannot be decoded.
    virtual bool Load(IAvaOemRecord* AOEMRecord) = 0;
    // 4: replaces AStrings' lines by the branding text and returns true. Throws ENUVAKException
    // "Resource 32001 not found" without a list or when the text is missing.
    virtual bool LoadAsStrings(TStrings* AStrings) = 0;

protected:
    ~IOemRecordHandler() = default;
};

class TOemRecordHandler final : public TInterfacedImpl<IOemRecordHandler> {
public:
    // Opens the branding library in the folder of our own module. Throws ENUVAKException when
    // it is missing, its major version is not kNuvakMajorVersion, or it holds no resources.
    TOemRecordHandler();

    bool Load(IAvaOemRecord* AOEMRecord) override;
    bool LoadAsStrings(TStrings* AStrings) override;

    // The resource (AType, AName) in German, else neutral; its bytes (when it has any) are
    // descrambled once and rewound. nullptr when there is no such resource.
    TResourceItem* GetResource(int AType, int AName);

    const std::string& NuvakName() const noexcept { return FNuvakName; }

private:
    // The branding text as lines; throws when it is missing.
    TStrings ReadText();
    // Decodes the picture resource (AType, AName) into APicture with the decoder given; false
    // when the resource is missing or empty. Throws ENUVAKException when it cannot be decoded.
    bool LoadPicture(int AName, bool AJpeg, TKwPicture& APicture);

    std::unique_ptr<TResourceCollection> FResourceCollection;
    std::string FNuvakName;
};

}  // namespace kw
