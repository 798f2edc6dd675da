/*
 * Instantiates the cached cast where IControlListTable is complete, as dynamic_cast requires.
 */
#include "StdTbCast.h"

#include "c_ControlStream.h"

namespace kw {

IControlListTable* ControlTableOf(TStdTB* aTable) { return CastTableByType<IControlListTable>(aTable); }

}  // namespace kw
