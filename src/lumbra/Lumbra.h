/* The exported C face of the rafter-plan library, for the CAD host that loads it.
 * Both exports run on the host's thread; the sheet is modal on the thread of the first call.
 * Texts crossing this boundary are 8-bit Windows-1252, zero-terminated. */
#ifndef KW_LUMBRA_H
#define KW_LUMBRA_H

#include <stdint.h>

#ifndef KW_EXPORTS_NO_PROTOTYPES
#define KW_EXPORTS_NO_PROTOTYPES
#endif
#include "kw_exports.h"
#include "DachOcxTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Number to text: the host sets *outText to a text of its own, which the library copies at
 * once (at most 79 characters are kept). The result is not looked at. */
typedef int (*TKwSparrenplanFormatProc)(double value, const char** outText);
/* Text to number: *textRef points to the library's copy of the text (at most 79 characters);
 * the host writes *outValue. A value left as NaN keeps the field's former value. The result
 * is not looked at. */
typedef int (*TKwSparrenplanParseProc)(char** textRef, double* outValue);
/* The sheet opened (its window: the X11 window id, else the address of its window object)
 * or closed (0). The result is not looked at. */
typedef int (*TKwSparrenplanNotifyProc)(uintptr_t window);

typedef double (*TKwInitSparrenplanProc)(double unitFactor, int16_t unitKind, TKwSparrenplanFormatProc formatFn,
                                         TKwSparrenplanParseProc parseFn, TKwSparrenplanNotifyProc notifyFn);
typedef int32_t (*TKwSparrenplanProc)(void* context, DACHOCX_DETAILS* details, DACHOCX_HOLZKONSTRUKTION* construction,
                                      DACHOCX_HOLZABMESSUNGEN* dimensions, double* valueA, double* valueB);

/* Stores the unit and the callbacks for every later sheet; returns unitFactor / 1000. */
KW_EXPORT double KWINITSPARRENPLAN(double unitFactor, int16_t unitKind, TKwSparrenplanFormatProc formatFn,
                                   TKwSparrenplanParseProc parseFn, TKwSparrenplanNotifyProc notifyFn);
/* Shows the rafter and purlin sheet modally over the three records and the two values
 * (valueA: bottom purlins to wall edge, valueB: purlin top to rafter top). Returns 1 when the
 * user confirmed with OK and the edited values were written back in place, else 0 with
 * nothing written. Returns 0 at once, calling nothing, while no KWINITSPARRENPLAN with three
 * callbacks was made or when an address is null. context is not used. */
KW_EXPORT int32_t KWSPARRENPLAN(void* context, DACHOCX_DETAILS* details, DACHOCX_HOLZKONSTRUKTION* construction,
                                DACHOCX_HOLZABMESSUNGEN* dimensions, double* valueA, double* valueB);

#ifdef __cplusplus
}
#endif

#endif /* KW_LUMBRA_H */
