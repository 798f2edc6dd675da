/*
 * Gives the process-wide switch its one definition and starting value.
 */
#include "c_ModulInformationEnabled.h"

namespace kw {

bool ModulInformationEnabled = false;

}  // namespace kw
