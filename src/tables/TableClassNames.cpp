#include "TableClassNames.h"

namespace kw {

const TStdTBClassInfo kTTbEinheitClassName{"TTbEinheit", nullptr};
const TStdTBClassInfo kTTbFormularClassName{"TTbFormular", nullptr};

}  // namespace kw
