#include "TableClassNames.h"

namespace kw {

const TStdTBClassInfo kTTbQPersonClassName{"TTbQPerson", nullptr};
const TStdTBClassInfo kTTbBriselBezClassName{"TTbBriselBez", nullptr};
const TStdTBClassInfo kTTbEinheitClassName{"TTbEinheit", nullptr};
const TStdTBClassInfo kTTbFormularClassName{"TTbFormular", nullptr};

}  // namespace kw
