/* Example sibling "Garrow.DLL": answers rfGarrowTree requests with a small catalogue tree
 * that names the folder it was asked for. Plain C, so the loader can unload it again. */
#define KW_EXPORTS_NO_PROTOTYPES
#include <string.h>

#include "kw_exports.h"
#include "kw_version.h"

/* The version the capability answer reports for this file. */
KW_VERSION_RECORD(3, 1, 0, 7, 0);

#define EXPORT __attribute__((visibility("default")))

static GUID g_client;
static int g_registered;

EXPORT int32_t RegisterClient(GUID* AUID) {
    memset(&g_client, 0, sizeof g_client);
    g_client.Data1 = 0x6A770001u;
    g_registered = 1;
    *AUID = g_client;
    return 1;
}

EXPORT int32_t UnRegisterClient(GUID AUID) {
    if (!g_registered || !IsEqualGUID(&AUID, &g_client)) return 0;
    g_registered = 0;
    return 1;
}

static void append_ascii(OLECHAR* out, uint32_t* n, uint32_t cap, const char* text) {
    for (; *text && *n < cap; ++text) out[(*n)++] = (OLECHAR)(unsigned char)*text;
}

EXPORT int32_t ProcessRequest(GUID AUID, uint32_t appHandle, VARIANT ARequest, VARIANT* AResponse, VARIANT APath) {
    (void)appHandle;
    (void)ARequest;
    if (!g_registered || !IsEqualGUID(&AUID, &g_client) || AResponse == NULL) return 0;
    OLECHAR text[2048];
    uint32_t n = 0;
    const uint32_t cap = sizeof text / sizeof text[0];
    append_ascii(text, &n, cap, "<GarrowTree Folder=\"");
    if (APath.vt == VT_BSTR && APath.u.bstrVal) {
        /* The folder as given, with the characters that would break the attribute escaped. */
        uint32_t len = SysStringLen(APath.u.bstrVal);
        for (uint32_t i = 0; i < len && n < cap - 8; ++i) {
            OLECHAR c = APath.u.bstrVal[i];
            if (c == '&') append_ascii(text, &n, cap, "&amp;");
            else if (c == '<') append_ascii(text, &n, cap, "&lt;");
            else if (c == '"') append_ascii(text, &n, cap, "&quot;");
            else text[n++] = c;
        }
    }
    append_ascii(text, &n, cap,
                 "\"><Katalog Name=\"Rohbau\"><Gruppe Name=\"Mauerwerk\"/></Katalog>"
                 "<Katalog Name=\"Ausbau\"/></GarrowTree>");
    VariantClear(AResponse);
    AResponse->vt = VT_BSTR;
    AResponse->u.bstrVal = SysAllocStringLen(text, n);
    return 1;
}

EXPORT void dxInitializeGDIPlus(void) {}
EXPORT void dxFinalizeGDIPlus(void) {}
