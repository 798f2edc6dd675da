// The configuration values the foundation's services read (project folders, user and base
// folders, the code conversion switch, the base currency, the current user), through one
// small accessor: the system information installs it, tests install their own. Called on the
// thread that uses the framework.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

class IConfigValues {
public:
    virtual ~IConfigValues() = default;
    // Folders as the machine configuration holds them (with trailing delimiter, or empty).
    virtual std::string ObjektstammDirectory() = 0;  // project root
    virtual std::string ObjektDirectory() = 0;       // current project folder
    virtual std::string UserDirectory() = 0;         // the current user's folder
    virtual std::string BasisDirectory() = 0;        // base folder of the installation
    // The system configuration's DOS-to-Windows code conversion switch.
    virtual bool CodeUmwandlung() = 0;
    // The system configuration's base currency id.
    virtual int16_t IdBasisWae() = 0;
    // The name of the current user of the application's login.
    virtual std::string CurrentUserName() = 0;
};

// Installs the accessor (borrowed; it must outlive its use) and returns the previous one;
// nullptr returns to the empty default (empty folders and user, switch off, currency 0).
IConfigValues* SetConfigValues(IConfigValues* values) noexcept;
IConfigValues& ConfigValues() noexcept;

}  // namespace kw
