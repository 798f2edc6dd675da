#include "TableClassNames.h"

namespace kw {

const TStdTBClassInfo kTTbQPersonClassName{"TTbQPerson", nullptr};
const TStdTBClassInfo kTTbBriselBezClassName{"TTbBriselBez", nullptr};

}  // namespace kw
