#include "TableClassNames.h"

namespace kw {

const TStdTBClassInfo kTTbMatRClassName{"TTbMatR", nullptr};
const TStdTBClassInfo kTTbPgClassName{"TTbPg", nullptr};
const TStdTBClassInfo kTTbEinheitClassName{"TTbEinheit", nullptr};
const TStdTBClassInfo kTTbFormularClassName{"TTbFormular", nullptr};

}  // namespace kw
