// The two exports of libLumbra.so. Each catches everything: nothing but 0 or 1 reaches the host.
#include "Lumbra.h"

#include "GtkSparrenplan.h"
#include "LumbraSettings.h"

// Forwards the host's two C calls to the C++ code: the first stores unit and callbacks, which the
// second needs before it can show a sheet.
extern "C" KW_EXPORT double KWINITSPARRENPLAN(double unitFactor, int16_t unitKind, TKwSparrenplanFormatProc formatFn,
                                              TKwSparrenplanParseProc parseFn, TKwSparrenplanNotifyProc notifyFn)
{
    return kw::lumbra::InitSparrenplan(unitFactor, unitKind, formatFn, parseFn, notifyFn);
}

extern "C" KW_EXPORT int32_t KWSPARRENPLAN(void* /*context*/, DACHOCX_DETAILS* details,
                                          DACHOCX_HOLZKONSTRUKTION* construction, DACHOCX_HOLZABMESSUNGEN* dimensions,
                                          double* valueA, double* valueB)
{
    try {
        // The five addresses are bound by position, so their order here must not change.
        return kw::lumbra::ShowSparrenplanGtk({details, construction, dimensions, valueA, valueB});
    } catch (...) {
        // An exception must not unwind into the C host, so a failed run is reported like a
        // cancelled one.
        return 0;
    }
}
