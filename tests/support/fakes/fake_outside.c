/* Stand-ins of the outside libraries Helvik binds: a PDF library and the text-to-image
 * library, each journaling every call as one tab-separated line to the file named by
 * KW_FAKE_LOG:
 *   tag  function  arguments...
 * 8-bit texts are written as hex bytes, wide texts as hex UTF-16 units (4 digits each).
 * Build switches:
 *   FAKE_OUTSIDE   1 PDF library, 2 text-to-image library
 *   FAKE_TAG       the tag of the lines ("A", "B", "Tamblin"...)
 *   FAKE_LACKING   leave out two exports (PDF: PdfPageCount and PdfClose; text-to-image:
 *                  FinalizeDll and ConvertTextFileToSwp) and carry a version block
 *                  without translation
 * KW_FAKE_RESULT (environment) sets what the calls return (default 7). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "KwOutsideAbi.h"

#define EXPORT __attribute__((visibility("default")))

#ifdef FAKE_LACKING
/* Version block of our module format: magic and one entry, no translation. */
__attribute__((used, section(".kw_verinfo"))) static const unsigned char kw_verinfo[] =
    "KWVINF01" "\x24\x00" "\\StringFileInfo\\040904E4\\FileVersion" "\x07\x00\x00\x00" "9.9.9.9";
#endif

typedef struct Line {
    char text[4096];
    size_t len;
} Line;

static void add(Line* l, const char* s)
{
    size_t n = strlen(s);
    if (n > sizeof l->text - 2 - l->len) n = sizeof l->text - 2 - l->len;
    memcpy(l->text + l->len, s, n);
    l->len += n;
}

static void start(Line* l, const char* function)
{
    l->len = 0;
    add(l, FAKE_TAG);
    add(l, "\t");
    add(l, function);
}

__attribute__((unused)) static void add_int(Line* l, long long v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "\t%lld", v);
    add(l, buf);
}

__attribute__((unused)) static void add_double(Line* l, double v)
{
    char buf[64];
    snprintf(buf, sizeof buf, "\t%g", v);
    add(l, buf);
}

__attribute__((unused)) static void add_ansi(Line* l, const char* s)
{
    add(l, "\t");
    if (s == NULL) {
        add(l, "null");
        return;
    }
    for (; *s; ++s) {
        char buf[4];
        snprintf(buf, sizeof buf, "%02x", (unsigned char)*s);
        add(l, buf);
    }
}

__attribute__((unused)) static void add_wide(Line* l, const OLECHAR* s)
{
    add(l, "\t");
    if (s == NULL) {
        add(l, "null");
        return;
    }
    for (; *s; ++s) {
        char buf[8];
        snprintf(buf, sizeof buf, "%04x", (unsigned)*s);
        add(l, buf);
    }
}

static void finish(Line* l)
{
    add(l, "\n");
    const char* log = getenv("KW_FAKE_LOG");
    if (!log || !*log) return;
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t ignored = write(fd, l->text, l->len);
    (void)ignored;
    close(fd);
}

__attribute__((unused)) static int32_t result(void)
{
    const char* r = getenv("KW_FAKE_RESULT");
    return r && *r ? (int32_t)atoi(r) : 7;
}

#if FAKE_OUTSIDE == 1

EXPORT int32_t PdfOpen(const char* fileName)
{
    Line l;
    start(&l, "PdfOpen");
    add_ansi(&l, fileName);
    finish(&l);
    return result();
}

#ifndef FAKE_LACKING
EXPORT int32_t PdfClose(int32_t handle)
{
    Line l;
    start(&l, "PdfClose");
    add_int(&l, handle);
    finish(&l);
    return result();
}

EXPORT int32_t PdfPageCount(int32_t handle)
{
    Line l;
    start(&l, "PdfPageCount");
    add_int(&l, handle);
    finish(&l);
    return result();
}
#endif

EXPORT int32_t PdfSaveAsEmf(int32_t handle, const OLECHAR* outFolder, const OLECHAR* pages, int32_t dpi)
{
    Line l;
    start(&l, "PdfSaveAsEmf");
    add_int(&l, handle);
    add_wide(&l, outFolder);
    add_wide(&l, pages);
    add_int(&l, dpi);
    finish(&l);
    return result();
}

EXPORT int32_t PdfRenderToDC(int32_t handle, uint32_t dc, int32_t width, int32_t height, int32_t pageNum,
                             double xDpi, double yDpi, int32_t rotation, int32_t antiAliasing, int32_t forPrinting)
{
    (void)dc; (void)width; (void)height; (void)pageNum; (void)xDpi; (void)yDpi; (void)rotation;
    (void)antiAliasing; (void)forPrinting;
    Line l;
    start(&l, "PdfRenderToDC");
    add_int(&l, handle);
    finish(&l);
    return result();
}

EXPORT int32_t PdfEnumVector(int32_t handle, int32_t page, void* callback, void* data)
{
    (void)page; (void)callback; (void)data;
    Line l;
    start(&l, "PdfEnumVector");
    add_int(&l, handle);
    finish(&l);
    return result();
}

EXPORT int32_t PdfSavePageAsEmf(int32_t handle, const OLECHAR* fileName, int32_t page, int32_t dpi)
{
    (void)fileName; (void)page; (void)dpi;
    Line l;
    start(&l, "PdfSavePageAsEmf");
    add_int(&l, handle);
    finish(&l);
    return result();
}

EXPORT int32_t PdfSaveAsJpeg(int32_t handle, const OLECHAR* fileName, const OLECHAR* pages, int32_t dpi,
                             int32_t pixelFormat, int32_t compression, int32_t scale, int32_t smoothing)
{
    Line l;
    start(&l, "PdfSaveAsJpeg");
    add_int(&l, handle);
    add_wide(&l, fileName);
    add_wide(&l, pages);
    add_int(&l, dpi);
    add_int(&l, pixelFormat);
    add_int(&l, compression);
    add_int(&l, scale);
    add_int(&l, smoothing);
    finish(&l);
    return result();
}

#elif FAKE_OUTSIDE == 2

EXPORT void InitDll(void)
{
    Line l;
    start(&l, "InitDll");
    finish(&l);
}

#ifndef FAKE_LACKING
EXPORT void FinalizeDll(void)
{
    Line l;
    start(&l, "FinalizeDll");
    finish(&l);
}

EXPORT int32_t ConvertTextFileToSwp(const char* fileName, const char* swapName, int32_t pixelsPerInch, int32_t width,
                                    int32_t height, int32_t zoom, double scaleOnePoint, const char* colorTableFile,
                                    int32_t noAdaptAspect)
{
    Line l;
    start(&l, "ConvertTextFileToSwp");
    add_ansi(&l, fileName);
    add_ansi(&l, swapName);
    add_int(&l, pixelsPerInch);
    add_int(&l, width);
    add_int(&l, height);
    add_int(&l, zoom);
    add_double(&l, scaleOnePoint);
    add_ansi(&l, colorTableFile);
    add_int(&l, noAdaptAspect);
    finish(&l);
    return result();
}
#endif

#endif
