/*
 * Joins three static step tables into one start-up list, made at first use and shared by
 * initialising and finalising.
 */
#include "NorvaneStartup.h"

#include "BuildProfile.h"
#include "CtlgTypeNameTables.h"
#include "FrameworkStartup.h"

namespace kw {
namespace {

// Selecting cannot report a failure, so the step always succeeds.
bool SelectNorvaneProfile() noexcept {
    SelectBuildProfile(kProfileNorvane);
    return true;
}

// Before any framework unit starts: the units read the profile's switches.
const TStartupStep kProfileSteps[] = {
    {"BuildProfile", SelectNorvaneProfile, nullptr},
};

const TStartupStep kOwnSteps[] = {
    {"CtlgTypeNameTables", CtlgTypeNameTablesInitialize, CtlgTypeNameTablesFinalize},
};

TStartupList& NorvaneList() {
    static TStartupList list(NorvaneStartupTables());
    return list;
}

}  // namespace

std::span<const TStartupTable> NorvaneStartupTables() noexcept {
    // Static, since the returned span only points to the array; FrameworkSteps is asked once, at
    // the first call.
    static const TStartupTable tables[] = {kProfileSteps, FrameworkSteps(), kOwnSteps};
    return tables;
}

void NorvaneInitialize() noexcept { NorvaneList().Initialize(); }

void NorvaneFinalize() noexcept { FinalizeLibrary(NorvaneList()); }

}  // namespace kw
