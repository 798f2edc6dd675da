#include "ReferenceGaebTables.h"

namespace kw {

const TStdTBClassInfo kTTbCtlgDefinitionClass{"TTbCtlgDefinition", CreateTableOf<TTbCtlgDefinition>,
                                              TTbCtlgDefinition::InitRecordOf};
const TStdTBClassInfo kTTbShortTextClass{"TTbShortText", CreateTableOf<TTbShortText>, TTbShortText::InitRecordOf};
const TStdTBClassInfo kTTbCtlgMappingClass{"TTbCtlgMapping", CreateTableOf<TTbCtlgMapping>,
                                           TTbCtlgMapping::InitRecordOf};
const TStdTBClassInfo kTTbUpCompLabelClass{"TTbUpCompLabel", CreateTableOf<TTbUpCompLabel>,
                                           TTbUpCompLabel::InitRecordOf};

}  // namespace kw
