/*
 * Converts GUIDs between their text notations and translates paths between mapped drives and
 * network shares. Accepted notations are brought into the braced 38-character form, so one parser
 * judges them all. Path translation asks the drive provider; the way from share to drive also
 * needs NetworkDriveMap, which QUtilsGuidInitialization fills and QUtilsGuidFinalization clears.
 * While the map is empty, UncToMappedDrivePath returns its argument unchanged.
 */
#include "QUtils_Guid.h"

#include <cstring>

#include "ConvertError.h"
#include "DriveProvider.h"
#include "Format.h"
#include "PathText.h"
#include "Interfaces.h"
#include "KWdebug.h"
#include "NewGuid.h"
#include "SameText.h"

namespace kw {

// Entries read root=NAME, with the name in upper case because it is compared with an upper-case
// copy of the path. The vector has no lock: change it only while no other thread translates paths.
std::vector<std::string> NetworkDriveMap;

namespace {

[[noreturn]] void ThrowInvalid(const std::string& text) {
    throw EConvertError(Format(kInvalidGuidFormat, {text}));
}

GUID Parse38(const std::string& braced, const std::string& original) {
    GUID g{};
    if (!TryParseGuid(braced, g)) ThrowInvalid(original);
    return g;
}

// 32 hex digits as the braced 38-character form, then parsed.
GUID Parse32(const std::string& digits, const std::string& original) {
    return Parse38("{" + digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
                       digits.substr(16, 4) + "-" + digits.substr(20, 12) + "}",
                   original);
}

// Shifts give the order of the printed digits on any machine: Data1 0x12345678 becomes 12 34 56
// 78. Data4 is already a byte array in that order.
void TextOrderBytes(const GUID& g, uint8_t b[16]) {
    b[0] = static_cast<uint8_t>(g.Data1 >> 24);
    b[1] = static_cast<uint8_t>(g.Data1 >> 16);
    b[2] = static_cast<uint8_t>(g.Data1 >> 8);
    b[3] = static_cast<uint8_t>(g.Data1);
    b[4] = static_cast<uint8_t>(g.Data2 >> 8);
    b[5] = static_cast<uint8_t>(g.Data2);
    b[6] = static_cast<uint8_t>(g.Data3 >> 8);
    b[7] = static_cast<uint8_t>(g.Data3);
    std::memcpy(b + 8, g.Data4, 8);
}

int IfcValue(char c) {
    const char* p = std::strchr(kIfcGuidAlphabet, c);
    // strchr also finds the terminating NUL, so without the first test a NUL in the text would
    // pass as a value past the alphabet.
    return c != '\0' && p ? static_cast<int>(p - kIfcGuidAlphabet) : -1;
}

// The drive part of a path: the share of "//server/share/...", else the longest provider root
// that begins the path.
std::string DriveRoot(const std::string& path) {
    if (path.rfind("//", 0) == 0) {
        size_t server = path.find('/', 2);
        if (server == std::string::npos) return path;
        size_t share = path.find('/', server + 1);
        return share == std::string::npos ? path : path.substr(0, share);
    }
    std::string best;
    for (const std::string& root : DriveProvider().LogicalDriveRoots()) {
        // The slash added to the path lets "/mnt/p" match the root "/mnt/p/". The longer match
        // wins, so a root "/" cannot hide a drive mounted below it.
        if (root.size() > best.size() && IncludeTrailingSlash(path).rfind(root, 0) == 0) best = root;
    }
    return best;
}

}  // namespace

GUID TGuidEx::NewGuid() { return kw::NewGuid(); }

GUID TGuidEx::EmptyGuid() { return MakeGuid("{00000000-0000-0000-0000-000000000000}"); }

bool TGuidEx::IsEmptyGuid(const GUID& AGuid) { return EqualGuids(AGuid, EmptyGuid()); }

bool TGuidEx::EqualGuids(const GUID& A, const GUID& B) { return SameGuid(A, B); }

std::string TGuidEx::ToString(const GUID& AGuid) { return GuidToString(AGuid); }

std::string TGuidEx::ToString36(const GUID& AGuid) { return ToString(AGuid).substr(1, 36); }

std::string TGuidEx::ToString32(const GUID& AGuid) {
    std::string s;
    for (char c : ToString36(AGuid)) {
        if (c != '-') s += c;
    }
    return s;
}

std::string TGuidEx::ToQuotedString(const GUID& AGuid) {
    std::string out = "'";
    for (char c : ToString(AGuid)) {
        out += c;
        if (c == '\'') out += c;
    }
    return out + "'";
}

std::string TGuidEx::ToIfcGuid(const GUID& AGuid) {
    uint8_t b[16];
    TextOrderBytes(AGuid, b);
    std::string out;
    auto put = [&out](uint32_t n, int chars) {
        for (int i = chars - 1; i >= 0; --i) out += kIfcGuidAlphabet[(n >> (6 * i)) & 63];
    };
    // The 128 bits split into 8 plus five groups of 24, at 6 bits a character: 2 + 5 * 4 = 22
    // characters. A first byte of 255 gives the values 3 and 63.
    put(b[0], 2);
    for (int i = 1; i < 16; i += 3) put((uint32_t(b[i]) << 16) | (uint32_t(b[i + 1]) << 8) | b[i + 2], 4);
    return out;
}

GUID TGuidEx::FromIfcGuid(const std::string& AText) {
    if (AText.size() != 22) ThrowInvalid(AText);
    static const char kHex[] = "0123456789ABCDEF";
    std::string digits;
    for (size_t i = 0; i < 22; i += 2) {
        int hi = IfcValue(AText[i]), lo = IfcValue(AText[i + 1]);
        if (hi < 0 || lo < 0) ThrowInvalid(AText);
        int n = hi * 64 + lo;
        digits += kHex[(n >> 8) & 15];
        digits += kHex[(n >> 4) & 15];
        digits += kHex[n & 15];
    }
    // Each pair of characters is 12 bits or 3 hex digits, so 11 pairs give 33. The first digit is
    // the padding above the leading byte: 3 and 63 make 255, written 0FF, of which FF stays.
    digits.erase(0, 1);
    return Parse32(digits, AText);
}

GUID TGuidEx::FromString(const std::string& AText) {
    // The length alone picks the notation. An empty text is the empty GUID, not an error.
    switch (AText.size()) {
    case 0:
        return EmptyGuid();
    case 22:
        return FromIfcGuid(AText);
    case 32:
        return Parse32(AText, AText);
    case 36:
        return Parse38("{" + AText + "}", AText);
    case 38:
        return Parse38(AText, AText);
    default:
        ThrowInvalid(AText);
    }
}

void TGuidEx::SelfTest() {
    const GUID g = NewGuid();
    if (!EqualGuids(FromString(ToString36(g)), g)) throw EConvertError(kSelfTestString36Error);
    if (!EqualGuids(FromString(ToString32(g)), g)) throw EConvertError(kSelfTestString32Error);
    const std::string ifc = ToIfcGuid(g);
    if (!EqualGuids(FromIfcGuid(ifc), g)) throw EConvertError(Format(kSelfTestIfcErrorFormat, {ifc}));
}

std::string GetUniversalName(const std::string& APath) {
    if (APath.find("//") != std::string::npos) return APath;
    return DriveProvider().UniversalName(APath).value_or(std::string());
}

std::string ExpandUncPath(const std::string& APath) {
    std::string root = DriveRoot(APath);
    if (root.empty() || !DriveProvider().IsRemoteDrive(IncludeTrailingSlash(root))) return APath;
    return DriveProvider().UniversalName(APath).value_or(APath);
}

std::string UncToMappedDrivePath(const std::string& APath) {
    if (APath.empty()) return APath;
    std::string drive = IncludeTrailingSlash(DriveRoot(APath));
    if (drive.size() <= 2 || drive.rfind("//", 0) != 0 || !DriveProvider().IsRemoteDrive(drive)) return APath;
    const std::string upper = AnsiUpperCase(IncludeTrailingSlash(APath));
    for (const std::string& entry : NetworkDriveMap) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string unc = entry.substr(eq + 1);
        // An empty name would be a prefix of every path; such an entry arises when a remote drive
        // has no universal name.
        if (unc.empty() || upper.rfind(unc, 0) != 0) continue;
        // The name can be one longer than APath, as the prefix test added a slash: "//SRV/DATA/"
        // has 11 characters and "//srv/data" has 10, and substr(11) would throw.
        return entry.substr(0, eq) + APath.substr(std::min(unc.size(), APath.size()));
    }
    return APath;
}

bool QUtilsGuidInitialization() noexcept {
    try {
        TGuidEx::SelfTest();
    } catch (const std::exception& e) {
        // SendMsg gets its own guard, since an exception leaving this noexcept function would end
        // the program.
        try {
            GetDbg().SendMsg(std::string("QUtils start-up: ") + e.what());
        } catch (...) {
        }
        return false;
    }
    try {
        // Built aside and moved in at the end, so an exception on the way leaves the previous map
        // as it was.
        std::vector<std::string> map;
        for (const std::string& root : DriveProvider().LogicalDriveRoots()) {
            if (!DriveProvider().IsRemoteDrive(root)) continue;
            map.push_back(root + "=" + AnsiUpperCase(GetUniversalName(root)));
        }
        NetworkDriveMap = std::move(map);
    } catch (...) {
        // Drive queries never report failures: an incomplete map only leaves paths unchanged.
    }
    return true;
}

void QUtilsGuidFinalization() noexcept { NetworkDriveMap.clear(); }

}  // namespace kw
