// The switch that lets the framework use the OEM and sub-folder facts of the module
// information. False at load; only the embedding program sets it (before using the framework).
#pragma once

namespace kw {

extern bool ModulInformationEnabled;

}  // namespace kw
