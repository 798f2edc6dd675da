// The start-up and shut-down list of libNorvane_X.so: the units' initialisation steps in
// link order when the library loads, their finalisations in reverse when it unloads. Run
// when the loader has built the library's static objects; tests may call both lists directly.
#pragma once

namespace kw {

void NorvaneXInitialize() noexcept;
void NorvaneXFinalize() noexcept;

}  // namespace kw
