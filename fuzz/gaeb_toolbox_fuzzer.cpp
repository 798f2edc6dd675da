// libFuzzer target: the reference GAEB XML toolbox read through the XML brokers.
#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "gaeb/c_GXmlProjectBroker.h"
#include "gaeb/c_GXmlWrapper.h"
#include "gaeb_toolbox_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static kw::TReferenceEmbedding embedding;  // the day codes of dates
    kw::ShowExceptions.store(false);           // unreadable dates are expected: not shown
    kw::GXmlWrapperInitialization();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzGaebToolbox(data, size);
    return 0;
}
