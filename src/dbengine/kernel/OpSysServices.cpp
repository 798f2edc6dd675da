// The process services of OpSys: ini values, start folder, temp folder, switches.
#include <algorithm>
#include <cstring>

#include "CommandLine.h"
#include "FixedNames.h"
#include "Folders.h"
#include "PrivateProfile.h"
#include "SameText.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {

// The unit's product ini name buffer (256 characters as the system keeps it).
char g_productIni[OS_MAX_PATH + 1] = "";

constexpr const char* kStartFolderSection = "DEFAULTINFO";
constexpr const char* kStartFolderKey = "CWD";
constexpr const char* kStartFolderDefault = "ERROR";
constexpr size_t kMaxTempFolder = 260;

// Where an ini named by the kernel lies: a name without folder is a file of the Windows
// folder, whatever its case on disk; never the current folder.
std::string IniPath(const std::string& utf8Name)
{
    if (utf8Name.find('/') != std::string::npos) return utf8Name;
    return ResolveFixedName(GetWindowsFolder(), utf8Name);
}

}  // namespace

const char* OS_ProductIniName()
{
    return g_productIni;
}

void OS_SetProductIniName(const char* name)
{
    const size_t n = name ? strnlen(name, OS_MAX_PATH) : 0;
    if (n) std::memcpy(g_productIni, name, n);
    g_productIni[n] = '\0';
}

int32_t iOS_ProfileString(const char* section, const char* key, const char* defaultValue, const char* fileName,
                          uint32_t size, char* buffer)
{
    if (!buffer || size == 0) return 0;
    std::string value = ProfileDefault(defaultValue ? defaultValue : "");
    if (section && key && fileName && *fileName) {
        const auto found = ProfileReadString(IniPath(Cp1252ToUtf8(fileName)), Cp1252ToUtf8(section),
                                             Cp1252ToUtf8(key));
        if (found) value = Utf8ToCp1252(*found);
    }
    const size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

void OS_GetStartFolder(char* buffer)
{
    // Room for the delimiter: a value of 255 characters without one is cut to 254 so that
    // the result still fits the 256-byte buffer.
    char value[OS_MAX_PATH + 1];
    const int32_t n = iOS_ProfileString(kStartFolderSection, kStartFolderKey, kStartFolderDefault,
                                        OS_ProductIniName(), sizeof value, value);
    size_t len = static_cast<size_t>(n);
    if (len == 0 || value[len - 1] != '/') {
        len = std::min<size_t>(len, OS_MAX_PATH - 1);
        value[len++] = '/';
    }
    std::memcpy(buffer, value, len);
    buffer[len] = '\0';
}

void GetTempFolder(AnsiString& out)
{
    std::string folder = GetTempFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // The limit counts the folder's CP1252 characters, not its UTF-8 bytes.
    out = AnsiString::FromUtf8(folder);
    if (out.size() > kMaxTempFolder) out = AnsiString();
}

bool FindSwitch(const std::string& switchText, std::string& value)
{
    const int count = ParamCount();
    for (int i = 1; i <= count; ++i) {
        const std::string param = ParamStr(i);
        if (param.empty() || (param[0] != '-' && param[0] != '/')) continue;
        const size_t eq = param.find('=');
        if (eq == std::string::npos) continue;
        const size_t p = eq + 1;  // position of the '=' counted from 1
        if (p <= switchText.size()) continue;
        if (SameText(std::string_view(param).substr(1, p - 1), switchText)) {
            value = param.substr(p);
            return true;
        }
    }
    return false;
}

}  // namespace kw
