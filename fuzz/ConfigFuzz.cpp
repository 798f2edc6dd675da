#include "ConfigFuzz.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "Base64.h"
#include "CommandLine.h"
#include "ConvertError.h"
#include "EscapedString.h"
#include "TextCodec.h"
#include "QUtils.h"
#include "QVars.h"
#include "ReferenceEmbedding.h"
#include "SameText.h"
#include "c_MachineConfig.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "c_UserConfig.h"

namespace kw {

namespace {

// One installation in a private temporary folder for the whole run, and the embedding's hooks.
TSystemInfo* Installation() {
    static TSystemInfo* info = [] {
        static TReferenceEmbedding embedding;
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kwfuzz.XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        std::filesystem::create_directories(pattern + "/SYS");
        // Every per-user and common folder the settings may prepare lies in the private folder too.
        ::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
        ::setenv("KW_COMMON_APPDATA", (pattern + "/common").c_str(), 1);
        SetCommandLine({"fuzz", "SYSKONPFAD=" + pattern});
        QVarsInitialization();
        ShowExceptions.store(false);  // conversion errors are shown; keep the run quiet
        return SystemInfo();
    }();
    return info;
}

template <class C>
void LoadAndReload(C& config, const std::string& bytes, const char* typ, bool defaults) {
    if (defaults) config.SetDefaults();
    try {
        std::istringstream in(bytes);
        config.LoadFromStream(in);
        std::ostringstream out;
        config.SaveToStream(out, typ);
        std::istringstream again(out.str());
        config.LoadFromStream(again);
    } catch (const EAvaConfigError&) {
        // a settings error is a promised outcome
    } catch (...) {
        __builtin_trap();
    }
}

constexpr std::size_t kCodecValueBytes = 512;

// The bytes as a legacy record of exactly `size` bytes.
template <class C>
void LoadLegacy(C& config, const std::string& bytes, std::size_t size) {
    std::string record = bytes.substr(0, size);
    record.resize(size, '\0');
    try {
        std::istringstream in(record);
        config.LoadFromStream(in);
    } catch (const EAvaConfigError&) {
        // a settings error is a promised outcome
    } catch (...) {
        __builtin_trap();
    }
}

}  // namespace

void FuzzConfigCodecs(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Stored passwords and packed values are short: the text codecs take the first bytes only,
    // so that the long inputs the legacy records need do not slow every run down.
    const std::string value = bytes.substr(0, kCodecValueBytes);
    try {
        EscapedToStr(value);
    } catch (const EConvertError&) {
        // a malformed escape is a promised outcome
    } catch (...) {
        __builtin_trap();
    }
    const std::string text = Cp1252ToUtf8(value);
    if (EscapedToStr(StrToEscaped(text)) != text) __builtin_trap();
    Base64DecodeBytes(value);
    if (Base64DecodeBytes(Base64EncodeBytes(value)) != value) __builtin_trap();

    TSystemInfo* info = Installation();
    LoadLegacy(*info->FSyskonSystem(), bytes, static_cast<std::size_t>(kLegacyGlobalsRecordSize));
    LoadLegacy(*info->FSyskonUser(), bytes, static_cast<std::size_t>(kLegacyUserRecordSize));
    LoadLegacy(*info->FSyskonMachine(), bytes, static_cast<std::size_t>(kLegacyMachineRecordSize));
}

void FuzzConfigStreams(const uint8_t* data, std::size_t size) {
    TSystemInfo* info = Installation();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    LoadAndReload(*info->FSyskonSystem(), bytes, kSysConfigTyp, true);
    LoadAndReload(*info->FSyskonUser(), bytes, kUserConfigTyp, true);
    // A text that names another system folder moves the installation there and makes its folders:
    // not something a fuzzer may do to the machine it runs on.
    if (AnsiUpperCase(bytes).find("SYSTEMDIRECTORY") == std::string::npos) {
        // Its defaults walk the file system: the folders of the last input stay instead.
        LoadAndReload(*info->FSyskonMachine(), bytes, kMachineConfigTyp, false);
    }
}

}  // namespace kw
