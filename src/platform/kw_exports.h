/* The exported C face of the bridge library and the function shapes of its sibling
 * libraries. Included by the library itself, by hosts that load it and by sibling modules
 * (which define KW_EXPORTS_NO_PROTOTYPES, since their ProcessRequest may take another path form). */
#ifndef KW_EXPORTS_H
#define KW_EXPORTS_H

#include <stdint.h>

#include "kw_com.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KW_EXPORT __attribute__((visibility("default")))

/* The six exports. Results: 1 success, 0 failure. GUIDs and VARIANTs passed by value are
 * borrowed by the callee; AResponse is the caller's VARIANT that receives the answer. */
typedef int32_t (*TRegisterClientProc)(GUID* AUID);
typedef int32_t (*TUnRegisterClientProc)(GUID AUID);
typedef int32_t (*TProcessRequestProc)(GUID AUID, uint32_t appHandle, VARIANT ARequest, VARIANT* AResponse,
                                       VARIANT APath);
typedef int32_t (*TProcessInformationProc)(GUID AUID, VARIANT ARequest, VARIANT* AResponse, VARIANT APath);
typedef void (*TGDIPlusProc)(void);

#ifndef KW_EXPORTS_NO_PROTOTYPES
KW_EXPORT int32_t RegisterClient(GUID* AUID);
KW_EXPORT int32_t UnRegisterClient(GUID AUID);
KW_EXPORT int32_t ProcessRequest(GUID AUID, uint32_t appHandle, VARIANT ARequest, VARIANT* AResponse,
                                 VARIANT APath);
KW_EXPORT int32_t ProcessInformation(GUID AUID, VARIANT ARequest, VARIANT* AResponse, VARIANT APath);
KW_EXPORT void dxInitializeGDIPlus(void);
KW_EXPORT void dxFinalizeGDIPlus(void);
#endif

/* Sibling libraries export "RegisterClient" and "UnRegisterClient" of the shapes above and
 * "ProcessRequest" in one of two forms: the folder as a VARIANT holding a BSTR (Fennick,
 * Garrow), or as the data pointer of a BSTR-layout buffer, NULL for an empty folder (the
 * other five). "dxInitializeGDIPlus"/"dxFinalizeGDIPlus" are optional (TGDIPlusProc). */
typedef TRegisterClientProc TSiblingRegisterClient;
typedef TUnRegisterClientProc TSiblingUnRegisterClient;
typedef TProcessRequestProc TSiblingProcessRequestVariant;
typedef int32_t (*TSiblingProcessRequestText)(GUID AUID, uint32_t appHandle, VARIANT ARequest,
                                              VARIANT* AResponse, BSTR APath);

#ifdef __cplusplus
}
#endif

#endif /* KW_EXPORTS_H */
