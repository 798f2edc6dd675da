/* Example host of libNorvane_X.so: loads the library by full path, registers as a client,
 * prints the capability answer, forwards one rfGarrowTree request to the Garrow sibling in
 * the given folder, prints its answer and unregisters.
 * Usage: norvane_host <full path of libNorvane_X.so> <folder of Garrow.DLL> */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "kw_exports.h"

/* Prints the text of a VARIANT holding a BSTR as UTF-8. */
static void print_variant(const char* label, const VARIANT* v) {
    printf("%s:\n", label);
    /* The tag is tested before the union is read, because bstrVal only has meaning under VT_BSTR.
       An answer still empty after a failed call ends up here as well. */
    if (v->vt != VT_BSTR || v->u.bstrVal == NULL) {
        printf("(no text)\n");
        return;
    }
    const OLECHAR* s = v->u.bstrVal;
    uint32_t n = SysStringLen(s);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        /* Joins a UTF-16 surrogate pair into one code point; the i + 1 < n test keeps the
           look-ahead inside the text. For D83D DE00, 0x3D << 10 gives 0xF400, and adding 0x200 and
           0x10000 gives 0x1F600. The extra ++i skips the second half. */
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            putchar((int)c);
        } else if (c < 0x800) {
            /* The lead byte carries the top bits, and each following byte carries six more under
               the 0x80 marker: 0xFC becomes C3 BC. */
            putchar((int)(0xC0 | (c >> 6)));
            putchar((int)(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            putchar((int)(0xE0 | (c >> 12)));
            putchar((int)(0x80 | ((c >> 6) & 0x3F)));
            putchar((int)(0x80 | (c & 0x3F)));
        } else {
            putchar((int)(0xF0 | (c >> 18)));
            putchar((int)(0x80 | ((c >> 12) & 0x3F)));
            putchar((int)(0x80 | ((c >> 6) & 0x3F)));
            putchar((int)(0x80 | (c & 0x3F)));
        }
    }
    putchar('\n');
}

/* A VARIANT holding an ASCII text. */
static VARIANT text_variant(const char* text) {
    VARIANT v;
    OLECHAR units[1024];
    size_t n = strlen(text);
    /* Text beyond 1024 units is cut off here, so the copy stays within the stack buffer. */
    if (n > sizeof units / sizeof units[0]) n = sizeof units / sizeof units[0];
    /* Going through unsigned char stops a byte such as 0xC3 from being sign-extended to 0xFFC3
       where char is signed. */
    for (size_t i = 0; i < n; ++i) units[i] = (OLECHAR)(unsigned char)text[i];
    VariantInit(&v);
    v.vt = VT_BSTR;
    /* The caller owns this string and must release it with VariantClear, as main does for path,
       info and tree. */
    v.u.bstrVal = SysAllocStringLen(units, (uint32_t)n);
    return v;
}

/* Returns 2 for wrong usage, 1 if loading or any call failed, and 0 otherwise. */
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <full path of libNorvane_X.so> <folder of Garrow.DLL>\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW makes unresolved symbols fail here instead of at a later call. */
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    TRegisterClientProc reg = (TRegisterClientProc)dlsym(lib, "RegisterClient");
    TUnRegisterClientProc unreg = (TUnRegisterClientProc)dlsym(lib, "UnRegisterClient");
    TProcessRequestProc request = (TProcessRequestProc)dlsym(lib, "ProcessRequest");
    TProcessInformationProc information = (TProcessInformationProc)dlsym(lib, "ProcessInformation");
    /* All four are checked before the first call, so leaving here needs no unregistering. */
    if (!reg || !unreg || !request || !information) {
        fprintf(stderr, "the library lacks an export\n");
        dlclose(lib);
        return 1;
    }

    int failed = 0;
    GUID uid;
    if (reg(&uid) != 1) {
        fprintf(stderr, "RegisterClient failed\n");
        dlclose(lib);
        return 1;
    }
    printf("registered as {%08X-%04X-%04X-...}\n", (unsigned)uid.Data1, (unsigned)uid.Data2, (unsigned)uid.Data3);

    VARIANT path = text_variant(argv[2]);
    VARIANT info = text_variant(
        "<AVARequest><AVAProcess><F>rfDLLInformation</F></AVAProcess></AVARequest>");
    VARIANT answer;
    /* Must be initialised before the call, since answer is printed and cleared even when the call
       fails. */
    VariantInit(&answer);
    if (information(uid, info, &answer, path) != 1) {
        fprintf(stderr, "ProcessInformation failed\n");
        /* Only noted, so that the second request, unregistering and cleanup still run. */
        failed = 1;
    }
    print_variant("ProcessInformation", &answer);
    VariantClear(&answer);

    VARIANT tree = text_variant(
        "<AVARequest><AVAProcess><F>rfGarrowTree</F><A Debugmode=\"0\"/></AVAProcess></AVARequest>");
    if (request(uid, 0, tree, &answer, path) != 1) {
        fprintf(stderr, "ProcessRequest failed\n");
        failed = 1;
    }
    print_variant("ProcessRequest rfGarrowTree", &answer);
    VariantClear(&answer);

    if (unreg(uid) != 1) {
        fprintf(stderr, "UnRegisterClient failed\n");
        failed = 1;
    }
    VariantClear(&tree);
    VariantClear(&info);
    VariantClear(&path);
    /* Comes after the last call through the dlsym pointers, which are invalid once the library is
       unloaded. */
    dlclose(lib);
    return failed;
}
