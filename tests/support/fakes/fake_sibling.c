/* A stand-in for one sibling library of the bridge, built once per sibling kind under the
 * file name the bridge loads. Every call is appended as one tab-separated line to the file
 * named by KW_FAKE_LOG:
 *   kind  function  module-file  uid  handle  path-form  path  request
 * (fields that do not apply are "-"). Build switches:
 *   FAKE_KIND            "Garrow", "Fennick_X", ...
 *   FAKE_PATH_TEXT       1: ProcessRequest takes the folder as a BSTR data pointer, else as VARIANT
 *   FAKE_EXPORTS         3 all three functions, 2 no "UnRegisterClient", 0 none of them
 *   FAKE_GDIPLUS         export "dxInitializeGDIPlus"/"dxFinalizeGDIPlus"
 *   FAKE_VERSION         carry a version record 2.7.0.12, flags debug|private
 * KW_FAKE_REGISTER_RESULT (environment) sets what "RegisterClient" returns (default 1);
 * KW_FAKE_ANSWER=number makes "ProcessRequest" answer with a number instead of a text. */
#define _GNU_SOURCE
#define KW_EXPORTS_NO_PROTOTYPES
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kw_exports.h"
#ifdef FAKE_VERSION
#include "kw_version.h"
/* Mimics a sibling library closely enough for a test to load it, call it and read back what was
   called with which arguments. Each logging export builds its line in a stack buffer: start_line
   resets it, the append helpers add the fields in log order, and write_line sends it to the file,
   so that order must hold. Registration hands out the ids, and a request is logged before answer
   fills the response. The client counter is the only state kept between calls; the environment is
   read afresh each time. */
KW_VERSION_RECORD(2, 7, 0, 12, 0x09);
#endif

#ifndef FAKE_KIND
#error FAKE_KIND must name the sibling kind
#endif

/* Unused in builds without RegisterClient, hence the attribute. Starts at 1, so the first id
   differs from a merely zeroed second field. */
__attribute__((unused)) static unsigned g_next_client = 1;

/* Needs *len below cap on entry and keeps it so, cutting text that does not fit. With cap 256 and
   *len 250, ten bytes shrink to five, *len becomes 255 and the terminator takes the last byte. */
static void append(char* line, size_t cap, size_t* len, const char* text) {
    size_t n = strlen(text);
    if (*len + n >= cap) n = cap - 1 - *len;
    memcpy(line + *len, text, n);
    *len += n;
    line[*len] = '\0';
}

/* UTF-16 units to UTF-8; tabs and line ends become blanks so one call stays one line. */
static void append_utf16(char* line, size_t cap, size_t* len, const uint16_t* s, size_t units) {
    char buf[8];
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = s[i];
        /* Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
           0x1F600. A lone surrogate is not rejected and takes the three-byte branch below. */
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
        if (c < 0x80) {
            buf[0] = (char)c;
            buf[1] = 0;
        } else if (c < 0x800) {
            buf[0] = (char)(0xC0 | (c >> 6));
            buf[1] = (char)(0x80 | (c & 0x3F));
            buf[2] = 0;
        } else if (c < 0x10000) {
            buf[0] = (char)(0xE0 | (c >> 12));
            buf[1] = (char)(0x80 | ((c >> 6) & 0x3F));
            buf[2] = (char)(0x80 | (c & 0x3F));
            buf[3] = 0;
        } else {
            buf[0] = (char)(0xF0 | (c >> 18));
            buf[1] = (char)(0x80 | ((c >> 12) & 0x3F));
            buf[2] = (char)(0x80 | ((c >> 6) & 0x3F));
            buf[3] = (char)(0x80 | (c & 0x3F));
            buf[4] = 0;
        }
        append(line, cap, len, buf);
    }
}

static void append_bstr(char* line, size_t cap, size_t* len, BSTR s) {
    if (!s) {
        append(line, cap, len, "");
        return;
    }
    /* The length comes from the BSTR itself, not from a terminator, so text after an embedded zero
       unit is still logged; the zero unit adds nothing. */
    append_utf16(line, cap, len, (const uint16_t*)s, SysStringLen(s));
}

__attribute__((unused)) static void append_variant(char* line, size_t cap, size_t* len, const VARIANT* v) {
    if (v->vt == VT_BSTR) {
        append_bstr(line, cap, len, v->u.bstrVal);
    } else {
        /* Other variant types log only their type number, so a VT_R8 value appears as <vt 5>. */
        char buf[32];
        snprintf(buf, sizeof buf, "<vt %u>", (unsigned)v->vt);
        append(line, cap, len, buf);
    }
}

__attribute__((unused)) static void append_guid(char* line, size_t cap, size_t* len, const GUID* g) {
    char buf[64];
    snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned)g->Data1,
             (unsigned)g->Data2, (unsigned)g->Data3, g->Data4[0], g->Data4[1], g->Data4[2], g->Data4[3],
             g->Data4[4], g->Data4[5], g->Data4[6], g->Data4[7]);
    append(line, cap, len, buf);
}

static void start_line(char* line, size_t cap, size_t* len, const char* function) {
    Dl_info info;
    *len = 0;
    line[0] = '\0';
    append(line, cap, len, FAKE_KIND "\t");
    append(line, cap, len, function);
    append(line, cap, len, "\t");
    /* Looking up an address inside this module yields the path it was loaded from, which tells
       apart copies of the same kind. */
    append(line, cap, len, dladdr((void*)&start_line, &info) && info.dli_fname ? info.dli_fname : "?");
}

static void write_line(char* line, size_t cap, size_t* len) {
    const char* log = getenv("KW_FAKE_LOG");
    append(line, cap, len, "\n");
    if (!log || !*log) return;
    /* Opened and closed per call with O_APPEND, so several siblings can share one log without
       overwriting each other. A missing or unopenable log leaves the export's result unchanged. */
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t ignored = write(fd, line, *len);
    (void)ignored;
    close(fd);
}

__attribute__((unused)) static void log_simple(const char* function) {
    char line[256];
    size_t len;
    start_line(line, sizeof line, &len, function);
    /* Five dashes stand for uid, handle, path-form, path and request. */
    append(line, sizeof line, &len, "\t-\t-\t-\t-\t-");
    write_line(line, sizeof line, &len);
}

#if FAKE_EXPORTS >= 2
__attribute__((visibility("default"))) int32_t RegisterClient(GUID* AUID) {
    char line[512];
    size_t len;
    const char* result = getenv("KW_FAKE_REGISTER_RESULT");
    memset(AUID, 0, sizeof *AUID);
    AUID->Data1 = 0xFA4E0000u;
    /* Successive calls give 1, 2, 3 and so on, wrapping at 16 bits, which keeps ids within one
       module distinct until then. */
    AUID->Data2 = (uint16_t)g_next_client++;
    /* The zero padding lets eight bytes be copied even from a short kind. "Garrow" on the first
       call gives {FA4E0000-0001-0000-4761-72726F770000}; a longer kind keeps only its first eight
       characters. */
    memcpy(AUID->Data4, FAKE_KIND "\0\0\0\0\0\0\0\0", 8);
    start_line(line, sizeof line, &len, "RegisterClient");
    append(line, sizeof line, &len, "\t");
    append_guid(line, sizeof line, &len, AUID);
    append(line, sizeof line, &len, "\t-\t-\t-\t-");
    write_line(line, sizeof line, &len);
    /* The id is filled in and logged even when the variable selects a failure result. Unset or
       empty means 1, and text that is not a number becomes 0 through atoi. */
    return result && *result ? (int32_t)atoi(result) : 1;
}
#endif

#if FAKE_EXPORTS >= 3
__attribute__((visibility("default"))) int32_t UnRegisterClient(GUID AUID) {
    char line[512];
    size_t len;
    start_line(line, sizeof line, &len, "UnRegisterClient");
    append(line, sizeof line, &len, "\t");
    append_guid(line, sizeof line, &len, &AUID);
    append(line, sizeof line, &len, "\t-\t-\t-\t-");
    write_line(line, sizeof line, &len);
    return 1;
}
#endif

#if FAKE_EXPORTS >= 2
static void answer(VARIANT* AResponse) {
    static const char text[] = "<AVAResponse Sibling=\"" FAKE_KIND "\"/>";
    uint16_t units[sizeof text];
    /* Widens the ASCII text to 16-bit units, terminator included; the allocation below passes the
       length without it. */
    for (size_t i = 0; i < sizeof text; ++i) units[i] = (uint16_t)(unsigned char)text[i];
    const char* kind = getenv("KW_FAKE_ANSWER");
    /* Releases what the response held before it is overwritten, so the caller must pass an
       initialised VARIANT. */
    VariantClear(AResponse);
    if (kind && strcmp(kind, "number") == 0) {
        AResponse->vt = VT_R8;
        AResponse->u.dblVal = 2.5;
        return;
    }
    AResponse->vt = VT_BSTR;
    AResponse->u.bstrVal = SysAllocStringLen(units, (uint32_t)(sizeof text - 1));
}

#if FAKE_PATH_TEXT
/* The two signatures differ only in the last parameter, and the same switch selects the matching
   logging code in the body, so change both together. */
__attribute__((visibility("default"))) int32_t ProcessRequest(GUID AUID, uint32_t appHandle, VARIANT ARequest,
                                                              VARIANT* AResponse, BSTR APath)
#else
__attribute__((visibility("default"))) int32_t ProcessRequest(GUID AUID, uint32_t appHandle, VARIANT ARequest,
                                                              VARIANT* AResponse, VARIANT APath)
#endif
{
    char line[8192];
    char buf[32];
    size_t len;
    start_line(line, sizeof line, &len, "ProcessRequest");
    append(line, sizeof line, &len, "\t");
    append_guid(line, sizeof line, &len, &AUID);
    snprintf(buf, sizeof buf, "\t%u\t", (unsigned)appHandle);
    append(line, sizeof line, &len, buf);
#if FAKE_PATH_TEXT
    /* Only this form marks a null path as <null>, keeping it distinct from an empty string. */
    append(line, sizeof line, &len, "text\t");
    if (APath)
        append_bstr(line, sizeof line, &len, APath);
    else
        append(line, sizeof line, &len, "<null>");
#else
    append(line, sizeof line, &len, "variant\t");
    append_variant(line, sizeof line, &len, &APath);
#endif
    append(line, sizeof line, &len, "\t");
    append_variant(line, sizeof line, &len, &ARequest);
    write_line(line, sizeof line, &len);
    answer(AResponse);
    return 1;
}
#endif

#if FAKE_EXPORTS < 2
/* Keeps the module non-empty when it lacks the bridge functions. */
__attribute__((visibility("default"))) int32_t SomethingElse(void) { return 0; }
#endif

#ifdef FAKE_GDIPLUS
/* Only records the call, so the log shows whether and in what order the pair was used. */
__attribute__((visibility("default"))) void dxInitializeGDIPlus(void) { log_simple("dxInitializeGDIPlus"); }
__attribute__((visibility("default"))) void dxFinalizeGDIPlus(void) { log_simple("dxFinalizeGDIPlus"); }
#endif
