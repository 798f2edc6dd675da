#include "TableClassNames.h"

namespace kw {

const TStdTBClassInfo kTTbQPersonClassName{"TTbQPerson", nullptr};
const TStdTBClassInfo kTTbBriselBezClassName{"TTbBriselBez", nullptr};
const TStdTBClassInfo kTTbAnsatzClassName{"TTbAnsatz", nullptr};
const TStdTBClassInfo kTTbBeschrClassName{"TTbBeschr", nullptr};
const TStdTBClassInfo kTTbMatRClassName{"TTbMatR", nullptr};
const TStdTBClassInfo kTTbFormularClassName{"TTbFormular", nullptr};
const TStdTBClassInfo kTTbRebAnsatzClassName{"TTbRebAnsatz", nullptr};
const TStdTBClassInfo kTTbKatDokumentClassName{"TTbKatDokument", nullptr};

}  // namespace kw
