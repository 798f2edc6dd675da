// QUtils' GUID texts (braced, 36, 32 digits, quoted, the 22-character IFC form) and the network
// drive map with the UNC path translations built on it. Conversions are pure and any thread may
// call them; the drive map is built by the start-up step and only read afterwards.
#pragma once

#include <string>
#include <vector>

#include "kw_com.h"

namespace kw {

// The 64 characters of the IFC GUID compression; index n stands for the 6-bit value n.
inline constexpr char kIfcGuidAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
inline constexpr const char* kInvalidGuidFormat = "'%s' is not a valid GUID value";
inline constexpr const char* kSelfTestString36Error = "Error converting string36 to GUID";
inline constexpr const char* kSelfTestString32Error = "Error converting string32 to GUID";
inline constexpr const char* kSelfTestIfcErrorFormat = "%s is not a valid IFC GUID";

class TGuidEx {
public:
    explicit TGuidEx(const GUID& AGuid) : FGUID(AGuid) {}
    static TGuidEx Create(const GUID& AGuid) { return TGuidEx(AGuid); }

    const GUID& Guid() const { return FGUID; }
    void SetGuid(const GUID& AGuid) { FGUID = AGuid; }

    static GUID NewGuid();
    static GUID EmptyGuid();
    static bool IsEmptyGuid(const GUID& AGuid);
    static bool EqualGuids(const GUID& A, const GUID& B);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
    static std::string ToString(const GUID& AGuid);
    static std::string ToString36(const GUID& AGuid);
    static std::string ToString32(const GUID& AGuid);
    static std::string ToQuotedString(const GUID& AGuid);
    // 22 characters of kIfcGuidAlphabet; the bytes are read in text order (Data1..Data3 most
    // significant byte first, then Data4).
    static std::string ToIfcGuid(const GUID& AGuid);
    // By length: 0 the zero GUID, 22 IFC, 32 bare digits, 36 without braces, 38 braced (digits of
    // either case). EConvertError (kInvalidGuidFormat) for other lengths or malformed content.
    static GUID FromString(const std::string& AText);
    // EConvertError unless 22 characters of the IFC alphabet.
    static GUID FromIfcGuid(const std::string& AText);
    // Round trips of a new GUID through the 36, 32 and IFC forms; EConvertError on a difference.
    static void SelfTest();

private:
    GUID FGUID;
};

// "root=UNC" per network drive at start-up, in the system's drive order (UNC upper-cased,
// empty when it could not be found). Empty until QUtilsGuidInitialization.
extern std::vector<std::string> NetworkDriveMap;

// The path's UNC form when it lies on a network drive, else the path unchanged.
std::string ExpandUncPath(const std::string& APath);
// A UNC path with its share replaced by the root of the network drive that maps it (first entry
// of NetworkDriveMap whose UNC prefixes the upper-cased path with trailing '/'), else unchanged.
std::string UncToMappedDrivePath(const std::string& APath);
// A path already in UNC form (holding "//" anywhere) unchanged; else the universal name of a path
// on a network drive, or "" when there is none.
std::string GetUniversalName(const std::string& APath);

// The unit's start-up step: the GUID self-test first, the drive map last. False (and the failure
// in the debug log, nothing built) when the self-test fails; never throws.
bool QUtilsGuidInitialization() noexcept;
// The unit's shut-down step: frees the drive map.
void QUtilsGuidFinalization() noexcept;

}  // namespace kw
