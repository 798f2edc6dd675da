/* The host's header compiles as C, with the record layouts checked there too. */
#include "Lumbra.h"

size_t LumbraRecordSizesSeenFromC(void);

size_t LumbraRecordSizesSeenFromC(void)
{
    return sizeof(DACHOCX_DETAILS) + sizeof(DACHOCX_HOLZKONSTRUKTION) + sizeof(DACHOCX_HOLZABMESSUNGEN);
}
