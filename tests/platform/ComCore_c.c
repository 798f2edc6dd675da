/* Compiled as C: the core header must stay plain C and agree with the C++ view. */
#include "kw_com.h"

size_t KwTestCVariantSize(void) { return sizeof(VARIANT); }

/* Builds a BSTR variant of "ab" in C and returns it; the C++ side reads and clears it. */
VARIANT KwTestCMakeBstrVariant(void)
{
    const OLECHAR text[] = {'a', 'b', 0};
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.u.bstrVal = SysAllocString(text);
    return v;
}
