// The installed-versions reader: finds ava.ini below the common application-data folder
// and turns its sections into installed product versions. Created per request on the
// host's calling thread; nothing is cached between requests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TorvikVersionInterfaces.h"

namespace kw {

// OEM name reported when no ava.ini exists (the last place looked at).
inline constexpr const char* TorvikDefaultOEMName = "Dunmar";

class TTorvikInformation final : public TInterfacedImpl<ITorvikInformation> {
public:
    TTorvikInformation() = default;
    // An independent copy of another entry's seven texts.
    static ComPtr<ITorvikInformation> CreateFrom(ITorvikInformation& aTorvikInformation);

    std::string GetExeName() override { return FExeName; }
    std::string GetName() override { return FName; }
    std::string GetSection() override { return FSection; }
    std::string GetSystemPath() override { return FSystemPath; }
    std::string GetVersion() override { return FVersion; }
    std::string GetVersionName() override { return FVersionName; }
    double GetVersionNo() override;
    std::string GetOEMName() override { return FOEMName; }
    void SetExeName(const std::string& Value) override { FExeName = Value; }
    void SetName(const std::string& Value) override { FName = Value; }
    void SetSection(const std::string& Value) override { FSection = Value; }
    void SetSystemPath(const std::string& Value) override { FSystemPath = Value; }
    void SetVersion(const std::string& Value) override { FVersion = Value; }
    void SetVersionName(const std::string& Value) override { FVersionName = Value; }
    void SetOEMName(const std::string& Value) override { FOEMName = Value; }

private:
    std::string FExeName, FName, FSection, FSystemPath, FVersion, FVersionName, FOEMName;
};

class TReadTorvikVersion final : public TInterfacedImpl<ITorvikVersions> {
public:
    // aIniName empty = no file, an empty list.
    TReadTorvikVersion(std::string aIniName, std::string aOEMName)
        : FIniName(std::move(aIniName)), FOEMName(std::move(aOEMName)) {}

    int GetCount() override;
    ComPtr<ITorvikInformation> FindInstallation(const std::string& aExecutableName) override;
    ComPtr<ITorvikInformation> GetTorvikInformation(int aIndex) override;
    ComPtr<ITorvikInformation> FindSection(const std::string& aSection) override;

private:
    void ReadVersions();

    std::optional<std::vector<ComPtr<ITorvikInformation>>> FVersions;  // filled on first use
    std::string FIniName;
    std::string FOEMName;
};

struct TTorvikIni {
    std::string FileName;  // empty when no ava.ini exists
    std::string OEMName;
};

// The first existing ava.ini of the known places below the common application-data folder,
// with the OEM name of that place.
TTorvikIni FindTorvikIni();

// A new reader over the ava.ini that FindTorvikIni finds.
ComPtr<ITorvikVersions> InstalledTorvikVersions();

// Folder (with its trailing '/') of the program file of the installed version whose section
// equals ATorvikVersion ignoring case; empty when there is none.
std::string InstalledVersionFolder(const std::string& ATorvikVersion);

// Splits a section name into product name and version (see ReadVersions): returns
// {Name, Version}; both empty when the name has no '.' after at least four characters.
std::pair<std::string, std::string> SplitTorvikSection(const std::string& ASection, const std::string& AOEMName);

}  // namespace kw
