#include "TableClassNames.h"

namespace kw {

const TStdTBClassInfo kTTbBriselBezClassName{"TTbBriselBez", nullptr};
const TStdTBClassInfo kTTbMatRClassName{"TTbMatR", nullptr};
const TStdTBClassInfo kTTbEinheitClassName{"TTbEinheit", nullptr};
const TStdTBClassInfo kTTbFormularClassName{"TTbFormular", nullptr};

}  // namespace kw
