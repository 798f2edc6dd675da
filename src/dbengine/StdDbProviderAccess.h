// The database provider as the units below it reach it. The database object (std_db*) asks it
// for the list of open databases and the change-stamp and user-lock switches and tells it of a
// finished conversion, all through its interface (IStdDBProvider, c_AvaInterfaces.h). The provider
// unit above (c_StdDBProvider) makes the one provider of the process, notes it here and registers
// the accessor StdDbProvider goes through (QVars); this unit knows nothing else of it. Used on
// the kernel's one thread.
#pragma once

#include "c_AvaInterfaces.h"

namespace kw {

// The provider as a counted reference, made on the first call (GetStdDbProvider adopted); nil
// before the provider unit's start-up or after its shut-down.
ComPtr<IStdDBProvider> StdDbProvider();
// The provider made, or nullptr; makes none (what destruction and the hot paths ask).
IStdDBProvider* StdDbProviderObject() noexcept;
// For the provider unit alone: notes the provider it made (nullptr: none any more) and returns
// the one noted before.
IStdDBProvider* SetStdDbProviderObject(IStdDBProvider* aProvider) noexcept;

}  // namespace kw
