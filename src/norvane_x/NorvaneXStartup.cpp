/*
 * Makes a start-up list from the profile step and the framework's steps at first use, and runs
 * both start-up and shut-down on that one object.
 */
#include "NorvaneXStartup.h"

#include "BuildProfile.h"
#include "FrameworkStartup.h"

namespace kw {
namespace {

bool SelectNorvaneXProfile() noexcept {
    SelectBuildProfile(kProfileNorvaneX);
    return true;
}

// Before any framework unit starts: the units read the profile's switches.
const TStartupStep kProfileSteps[] = {
    {"BuildProfile", SelectNorvaneXProfile, nullptr},
};

TStartupList& NorvaneXList() {
    static TStartupList list(NorvaneXStartupTables());
    return list;
}

}  // namespace

std::span<const TStartupTable> NorvaneXStartupTables() noexcept {
    // The span returned refers to this array, so it must outlive the call.
    static const TStartupTable tables[] = {kProfileSteps, FrameworkSteps()};
    return tables;
}

void NorvaneXInitialize() noexcept { NorvaneXList().Initialize(); }

void NorvaneXFinalize() noexcept { FinalizeLibrary(NorvaneXList()); }

}  // namespace kw
