// The reference embedding program's module information, answered from an options struct.
// Tests and examples install it; one thread at a time.
#pragma once

#include <string>

#include "Interfaces.h"
#include "ModulInterfaces.h"

namespace kw {

struct TReferenceModulOptions {
    std::string ModuleName = "Torvik";
    std::string OemName = "Torvik";
    std::string SubFolderName = "Torvik";
    // Below the common application-data folder; the bridge reads the same file.
    std::string ProductIniName = "kronwald/torvik/ava.ini";
    std::string LocalUserSubPath = "kronwald/torvik";
    std::string IniSectionPrefix = "Torvik";
    std::string VersionSectionPrefix = "Torvik";
};

class TReferenceModulInformation : public TInterfacedImpl<IModulInformation> {
public:
    explicit TReferenceModulInformation(TReferenceModulOptions AOptions = {}) : FOptions(std::move(AOptions)) {}

    // Short strings: the UTF-8 options in CP1252, cut at 255 bytes.
    string255 ModuleName() override;
    string255 OemName() override;
    string255 SubFolderName() override;
    string255 ProductIniName() override;
    std::string LocalUserSubPath() override { return FOptions.LocalUserSubPath; }
    std::string IniSectionPrefix() override { return FOptions.IniSectionPrefix; }
    std::string VersionSectionPrefix() override { return FOptions.VersionSectionPrefix; }

    TReferenceModulOptions& Options() { return FOptions; }

private:
    TReferenceModulOptions FOptions;
};

}  // namespace kw
