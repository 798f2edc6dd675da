// Interfaces of the installed-versions reader: one installed product version and the list
// of them read from ava.ini. Implemented in TorvikVersionInformation; used by the request
// dispatch and the capability answer on the host's calling thread.
#pragma once

#include <string>

#include "Interfaces.h"

namespace kw {

struct ITorvikInformation : IInterface {
    static constexpr GUID iid = MakeGuid("{9B9067B7-60DA-4BEF-825F-4E21387A2631}");
    virtual std::string GetExeName() = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetSection() = 0;
    virtual std::string GetSystemPath() = 0;
    virtual std::string GetVersion() = 0;
    virtual std::string GetVersionName() = 0;
    // Version read as a number with "." as decimal separator; 0 when it is not one.
    virtual double GetVersionNo() = 0;
    virtual std::string GetOEMName() = 0;
    virtual void SetExeName(const std::string& Value) = 0;
    virtual void SetName(const std::string& Value) = 0;
    virtual void SetSection(const std::string& Value) = 0;
    virtual void SetSystemPath(const std::string& Value) = 0;
    virtual void SetVersion(const std::string& Value) = 0;
    virtual void SetVersionName(const std::string& Value) = 0;
    virtual void SetOEMName(const std::string& Value) = 0;

protected:
    ~ITorvikInformation() = default;
};

struct ITorvikVersions : IInterface {
    static constexpr GUID iid = MakeGuid("{EAC7F2B3-E7FA-4C00-B381-6D9AA2289D69}");
    virtual int GetCount() = 0;
    // A copy of the first entry whose program file name (no folder) equals
    // aExecutableName ignoring case; empty when none.
    virtual ComPtr<ITorvikInformation> FindInstallation(const std::string& aExecutableName) = 0;
    // The list's own entry at a 0-based index; empty outside the list.
    virtual ComPtr<ITorvikInformation> GetTorvikInformation(int aIndex) = 0;
    // A copy of the first entry whose section equals aSection ignoring case; empty when none.
    virtual ComPtr<ITorvikInformation> FindSection(const std::string& aSection) = 0;

protected:
    ~ITorvikVersions() = default;
};

}  // namespace kw
