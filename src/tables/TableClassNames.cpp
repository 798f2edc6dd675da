/*
 * Gives three tables a constant class record with a name and no constructor.
 */
#include "TableClassNames.h"

namespace kw {

const TStdTBClassInfo kTTbQPersonClassName{"TTbQPerson", nullptr};
const TStdTBClassInfo kTTbBriselBezClassName{"TTbBriselBez", nullptr};
const TStdTBClassInfo kTTbMatRClassName{"TTbMatR", nullptr};

}  // namespace kw
