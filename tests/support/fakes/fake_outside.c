/* Stand-ins of the outside libraries Helvik binds: a PDF library and the text-to-image
 * library, each journaling every call as one tab-separated line to the file named by
 * KW_FAKE_LOG:
 *   tag  function  arguments...
 * 8-bit texts are written as hex bytes, wide texts as hex UTF-16 units (4 digits each).
 * Build switches:
 *   FAKE_OUTSIDE   1 PDF library, 2 text-to-image library, 3 roof library, 4 Collada library,
 *                  5 visualisation library, 6 preview library, 7 toolkit
 *   FAKE_TAG       the tag of the lines ("A", "B", "Tamblin"...)
 *   FAKE_LACKING   leave out exports (PDF: PdfPageCount and PdfClose; text-to-image:
 *                  FinalizeDll and ConvertTextFileToSwp; roof: DachOcxSortiereHolzliste)
 *                  and carry a version block without translation
 * KW_FAKE_RESULT (environment) sets what the calls return (default 7). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "KwOutsideAbi.h"

/* Puts a function into the dynamic symbol table even when the library is built with hidden
   visibility, so that it can be looked up by name. The helpers are static and stay out of that
   table. */
#define EXPORT __attribute__((visibility("default")))

#ifdef FAKE_LACKING
/* Version block of our module format: magic and one entry, no translation. */
__attribute__((used, section(".kw_verinfo"))) static const unsigned char kw_verinfo[] =
    "KWVINF01" "\x24\x00" "\\StringFileInfo\\040904E4\\FileVersion" "\x07\x00\x00\x00" "9.9.9.9";
#endif

/* One journal line, put together in memory so that finish can hand it over in a single write. The
   text has no terminating zero; len alone says how much of it is valid. */
typedef struct Line {
    char text[4096];
    size_t len;
} Line;

static void add(Line* l, const char* s)
{
    size_t n = strlen(s);
    /* Text beyond the limit is cut without notice: with 4090 bytes in use, a text of 10 bytes
       loses its last 6. Since len cannot pass 4094, the unsigned subtraction does not wrap around. */
    if (n > sizeof l->text - 2 - l->len) n = sizeof l->text - 2 - l->len;
    memcpy(l->text + l->len, s, n);
    l->len += n;
}

/* Must come before any other add call on a Line, because the callers leave the struct
   uninitialised and this sets len. No tab follows the function name: each argument brings its own
   leading tab, so a call without arguments ends right after the name. */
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
    /* %g keeps six significant digits, so 0.123456789 is journaled as 0.123457. Expected values in
       a test have to be rounded the same way. */
    snprintf(buf, sizeof buf, "\t%g", v);
    add(l, buf);
}

/* A null pointer gives the word null and an empty text gives an empty field, so the two can be
   told apart. The word cannot be mistaken for data, as n, u and l are not hex digits. */
__attribute__((unused)) static void add_ansi(Line* l, const char* s)
{
    add(l, "\t");
    if (s == NULL) {
        add(l, "null");
        return;
    }
    for (; *s; ++s) {
        char buf[4];
        /* Without the cast, a byte such as 0xE4 would be negative where char is signed, and would
           print as ffffffe4 instead of e4. */
        snprintf(buf, sizeof buf, "%02x", (unsigned char)*s);
        add(l, buf);
    }
}

/* Same scheme as add_ansi, but with four digits per unit, so "A" becomes 0041 and the width shows
   which kind of text a function was given. */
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

/* Ends the line and appends it to the journal. The Line must not be used for another call until
   start has reset it. */
static void finish(Line* l)
{
    add(l, "\n");
    const char* log = getenv("KW_FAKE_LOG");
    /* Without a file name the journal is off, while the function still does its work and returns
       its value. The variable is read on each call, so a test can switch files while the library
       stays loaded. */
    if (!log || !*log) return;
    /* O_APPEND places each write at the current end of the file, so several libraries and
       processes can share one journal without overwriting each other. O_CLOEXEC keeps the
       descriptor out of programs started meanwhile. */
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    /* A failed write is ignored on purpose of the interface: journaling has no influence on what
       the faked function returns. */
    ssize_t ignored = write(fd, l->text, l->len);
    (void)ignored;
    close(fd);
}

__attribute__((unused)) static int32_t result(void)
{
    const char* r = getenv("KW_FAKE_RESULT");
    /* Read anew on each call, so a test can change the outcome between two calls. Unset or empty
       gives 7, "-3" gives -3, and a text that is no number gives 0, because atoi does. */
    return r && *r ? (int32_t)atoi(r) : 7;
}

#if FAKE_OUTSIDE == 1

EXPORT int32_t PdfOpen(const char* fileName)
{
    Line l;
    start(&l, "PdfOpen");
    add_ansi(&l, fileName);
    finish(&l);
    /* The configured result doubles as the document handle: with the default, the caller holds
       handle 7, and that number turns up in the lines of the later calls. */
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

/* Journals all its arguments in parameter order; nothing is written to the output folder. */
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

/* Only the handle reaches the journal. The other arguments are accepted and dropped, so a test
   cannot check them through this function; PdfEnumVector and PdfSavePageAsEmf work the same way. */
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

/* Returns nothing, so KW_FAKE_RESULT has no effect and the journal line is the only trace of the
   call. */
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

/* Creates no swap file; a caller that goes on to read one has to get it from elsewhere. The
   arguments appear in parameter order, with null for a text that was not given. */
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

#elif FAKE_OUTSIDE == 3

/* Roof library: beam 0 has slaps of 3 and 2 point pairs (slap k, pair j: lower point
 * (k, j, 0), upper (k, j, 1), matrix bytes k + 1); beam 1 has none. A timber list has three
 * lines of kinds 1, 2, 3; sort kind 2 orders them by falling kind. Releases journal whether
 * the address is one this library handed out ("known") and forget it; what is still out
 * when the library is unloaded is freed then. */

#define LIVE_MAX 64
/* One allocation handed to the caller. A null p marks a free slot. A slap array has its count in
   slaps and no extra; a timber list has slaps 0 and its sort index in extra. */
typedef struct Live {
    void* p;
    void* extra;    /* the sort index of a list */
    int32_t slaps;  /* slap count of a slap array */
} Live;
static Live live[LIVE_MAX];

/* Takes the first free slot. With 64 allocations outstanding the next one goes unrecorded, and its
   release is then journaled as foreign. */
static void remember(void* p, void* extra, int32_t slaps)
{
    for (int i = 0; i < LIVE_MAX; ++i)
        if (!live[i].p) {
            Live entry = {p, extra, slaps};
            live[i] = entry;
            return;
        }
}

static void free_entry(Live* e)
{
    DACHOCX_SLAP* slaps = e->p;
    /* For a timber list the count is 0, so the loop does not run and the list is not read as
       slaps. For a slap array the point arrays go first, because their addresses are stored in the
       array that is freed afterwards. */
    for (int32_t k = 0; k < e->slaps; ++k) {
        free(slaps[k].pDieKoorOben);
        free(slaps[k].pDieKoorUnten);
    }
    free(e->p);
    free(e->extra);
    /* Clearing p is what makes the slot free for remember and keeps release_all from freeing the
       same memory again. */
    memset(e, 0, sizeof *e);
}

/* Frees p when this library handed it out; 1 then, else 0. */
static int forget(void* p)
{
    /* Without this test a null pointer would match the first free slot, whose p is null as well,
       and be reported as known. */
    if (!p) return 0;
    for (int i = 0; i < LIVE_MAX; ++i)
        if (live[i].p == p) {
            free_entry(&live[i]);
            return 1;
        }
    return 0;
}

/* The destructor attribute runs this when the library is unloaded or the process exits, so
   whatever the caller did not release is freed here. */
__attribute__((destructor)) static void release_all(void)
{
    for (int i = 0; i < LIVE_MAX; ++i)
        if (live[i].p) free_entry(&live[i]);
}

static void add_bytes(Line* l, const void* data, size_t n)
{
    add(l, "\t");
    for (size_t i = 0; i < n; ++i) {
        char buf[4];
        snprintf(buf, sizeof buf, "%02x", ((const unsigned char*)data)[i]);
        add(l, buf);
    }
}

static void log_handle(const char* function, int32_t handle)
{
    Line l;
    start(&l, function);
    add_int(&l, handle);
    finish(&l);
}

/* high is the last index of the caller's buffer, not its length, so the buffer needs high + 1
   units. */
EXPORT int32_t DachOcxError(int32_t handle, OLECHAR* message, int32_t high)
{
    Line l;
    start(&l, "DachOcxError");
    add_int(&l, handle);
    add_int(&l, high);
    finish(&l);
    static const OLECHAR text[] = {'F', 'e', 'h', 'l', 'e', 'r', 0};
    /* The static text has 7 units with its zero. With high = 3 the loop copies "Fehl" and the line
       below turns the last unit into the terminator, leaving "Feh". With high = 10 the loop stops
       after the text's own zero. */
    for (int32_t i = 0; i <= high && i < 7; ++i) message[i] = text[i];
    message[high] = 0;
    return result();
}

EXPORT int32_t DachOcxOeffnen(int32_t roof)
{
    log_handle("DachOcxOeffnen", roof);
    /* The handle is derived from the roof, so roof 5 opens as 1005 and a journal shows whether the
       caller passes on the handle or the roof number. KW_FAKE_RESULT plays no part. */
    return roof + 1000;
}

EXPORT int32_t DachOcxSchliessen(int32_t* handle, int32_t* roof)
{
    Line l;
    start(&l, "DachOcxSchliessen");
    /* Both values are journaled as the caller passed them; after that they are overwritten with
       -1, which lets a test see that the caller's own variables were reached. */
    add_int(&l, *handle);
    add_int(&l, *roof);
    finish(&l);
    *handle = -1;
    *roof = -1;
    return result();
}

/* Defines a getter that fills the struct with rising bytes beginning at its own size, wrapping at
   256: in a struct of 200 bytes, byte 0 is 200 and byte 56 is 0. Structs of different size thus
   usually start differently, and a shifted or shortened copy is visible. */
#define HOLE(name, type)                                                   \
    EXPORT int32_t name(int32_t handle, type* data)                        \
    {                                                                      \
        log_handle(#name, handle);                                         \
        for (size_t i = 0; i < sizeof *data; ++i)                          \
            ((unsigned char*)data)[i] = (unsigned char)(sizeof *data + i); \
        return result();                                                   \
    }
/* Defines the matching setter, which journals the raw bytes of the struct, padding included, as
   two hex digits each. A struct filled by the getter and handed back unchanged shows the getter's
   pattern. */
#define SETZE(name, type)                       \
    EXPORT int32_t name(int32_t handle, type* data) \
    {                                           \
        Line l;                                 \
        start(&l, #name);                       \
        add_int(&l, handle);                    \
        add_bytes(&l, data, sizeof *data);      \
        finish(&l);                             \
        return result();                        \
    }

HOLE(DachOcxHoleDatenAllg, DACHOCX_ALLGEMEIN)
SETZE(DachOcxSetzeDatenAllg, DACHOCX_ALLGEMEIN)
HOLE(DachOcxHoleDatenDetails, DACHOCX_DETAILS)
SETZE(DachOcxSetzeDatenDetails, DACHOCX_DETAILS)
HOLE(DachOcxHoleDatenHlzKonst, DACHOCX_HOLZKONSTRUKTION)
SETZE(DachOcxSetzeDatenHlzKonst, DACHOCX_HOLZKONSTRUKTION)
HOLE(DachOcxHoleDatenHlzAbmes, DACHOCX_HOLZABMESSUNGEN)
SETZE(DachOcxSetzeDatenHlzAbmes, DACHOCX_HOLZABMESSUNGEN)

EXPORT int32_t DachOcxNeu(int32_t* roof)
{
    /* Journals the roof number that came in, before it is replaced by 500. The return value is a
       fixed 100, so number and handle cannot be confused in the later lines. */
    log_handle("DachOcxNeu", *roof);
    *roof = 500;
    return 100;
}

EXPORT int32_t DachOcxNeueFlaeche(int32_t handle, int32_t kind)
{
    Line l;
    start(&l, "DachOcxNeueFlaeche");
    add_int(&l, handle);
    add_int(&l, kind);
    finish(&l);
    return result();
}

EXPORT int32_t DachOcxSetzePunkt(int32_t handle, double x, double y, double z)
{
    Line l;
    start(&l, "DachOcxSetzePunkt");
    add_int(&l, handle);
    add_double(&l, x);
    add_double(&l, y);
    add_double(&l, z);
    finish(&l);
    return result();
}

EXPORT int32_t DachOcxBerechneHolzkonstruktion(int32_t handle)
{
    log_handle("DachOcxBerechneHolzkonstruktion", handle);
    return result();
}

EXPORT int32_t DachOcxSetFussPfette(int32_t handle, TWandKante* edge, double distance, double packing)
{
    Line l;
    start(&l, "DachOcxSetFussPfette");
    add_int(&l, handle);
    /* Of the edge only x1 and y2 are journaled, one coordinate from each end, which is enough to
       notice a struct passed with a different layout in these places. */
    add_double(&l, edge->x1);
    add_double(&l, edge->y2);
    add_double(&l, distance);
    add_double(&l, packing);
    finish(&l);
    return result();
}

EXPORT int32_t DachOcxGetAnzahlBalken(int32_t handle)
{
    log_handle("DachOcxGetAnzahlBalken", handle);
    /* Fixed, whatever KW_FAKE_RESULT says: it matches the two beams that DachOcxGetBalken
       describes, with the indices 0 and 1. */
    return 2;
}

EXPORT int32_t DachOcxGetBalken(int32_t handle, int32_t index, DACHOCX_BALKEN* beam)
{
    Line l;
    start(&l, "DachOcxGetBalken");
    add_int(&l, handle);
    add_int(&l, index);
    finish(&l);
    /* Clears the caller's struct first, so a beam with another index than 0 leaves with a null
       pDieSlaps and a count of 0. Releasing such a beam is journaled as null. */
    memset(beam, 0, sizeof *beam);
    beam->eTyp = 4;
    beam->dBreite = 0.08;
    beam->lNrEbene = index;
    if (index != 0) return result();
    static const int32_t pairs[2] = {3, 2};
    beam->lAnzSlaps = 2;
    beam->pDieSlaps = calloc(2, sizeof(DACHOCX_SLAP));
    /* Registered with its slap count before the point arrays exist. That works because free_entry
       reads their addresses at the time of release, which also means the caller must leave these
       pointers unchanged. */
    remember(beam->pDieSlaps, NULL, 2);
    for (int k = 0; k < 2; ++k) {
        DACHOCX_SLAP* slap = &beam->pDieSlaps[k];
        slap->lAnzahl = pairs[k];
        slap->pDieKoorOben = calloc((size_t)pairs[k], sizeof(DACHOCX_XYZ));
        slap->pDieKoorUnten = calloc((size_t)pairs[k], sizeof(DACHOCX_XYZ));
        memset(slap->Matrix, k + 1, sizeof slap->Matrix);
        for (int j = 0; j < pairs[k]; ++j) {
            DACHOCX_XYZ lower = {(float)k, (float)j, 0.0f};
            DACHOCX_XYZ upper = {(float)k, (float)j, 1.0f};
            slap->pDieKoorUnten[j] = lower;
            slap->pDieKoorOben[j] = upper;
        }
    }
    return result();
}

EXPORT void DachOcxFreeSlaps(DACHOCX_BALKEN* beam)
{
    /* Has to run before the line is built, as its result is part of the line. It frees the point
       arrays along with the slap array. */
    const int known = forget(beam->pDieSlaps);
    Line l;
    start(&l, "DachOcxFreeSlaps");
    add_int(&l, beam->lAnzSlaps);
    add(&l, known ? "\tknown" : beam->pDieSlaps ? "\tforeign" : "\tnull");
    finish(&l);
    /* Clearing the pointer makes a second release of the same beam show up as null. The slap count
       stays as it was, and a foreign pointer is left alone. */
    if (known) beam->pDieSlaps = NULL;
}

EXPORT void DachOcxDeleteHandle(int32_t* roof)
{
    log_handle("DachOcxDeleteHandle", *roof);
    *roof = 0;
}

EXPORT int32_t DachOcxErzeugeHolzliste(int32_t roof, DACH_BalkenListe* list)
{
    Line l;
    start(&l, "DachOcxErzeugeHolzliste");
    add_int(&l, roof);
    add_int(&l, list->lMitZusammenfassung);
    char buf[64];
    /* Nine significant digits tell any two float values apart, where add_double would round to
       six: 0.1f appears here as 0.100000001. */
    snprintf(buf, sizeof buf, "\t%.9g", (double)list->fRundungsMass);
    add(&l, buf);
    finish(&l);
    /* The fields are overwritten without releasing what they pointed to. An array from an earlier
       call stays registered and is freed at unloading unless the caller kept its address. */
    list->lAnzahlBalkenPositionen = 3;
    list->pDieBalken = calloc(3, sizeof(DACH_Balken));
    list->pSortInd = calloc(3, sizeof(int32_t));
    /* Array and sort index share one entry, so releasing the list by its array address frees both.
       The 0 marks it as something other than a slap array. */
    remember(list->pDieBalken, list->pSortInd, 0);
    for (int i = 0; i < 3; ++i) {
        DACH_Balken line = {i + 1, 10 * (i + 1), 0.1f, 0.2f, (float)(i + 1)};
        list->pDieBalken[i] = line;
        list->pSortInd[i] = i;
    }
    return result();
}

EXPORT void DachOcxLoescheHolzliste(DACH_BalkenListe* list)
{
    /* The array address alone decides whether the list is known; pSortInd is not compared. */
    const int known = forget(list->pDieBalken);
    Line l;
    start(&l, "DachOcxLoescheHolzliste");
    add_int(&l, list->lAnzahlBalkenPositionen);
    add(&l, known ? "\tknown" : list->pDieBalken ? "\tforeign" : "\tnull");
    finish(&l);
    /* A foreign or null list keeps its fields, so the caller's data is changed only when something
       was really freed. For a known list the reset makes a second call journal null and the count
       0. */
    if (!known) return;
    list->pDieBalken = NULL;
    list->pSortInd = NULL;
    list->lAnzahlBalkenPositionen = 0;
}

/* Only the name is journaled; neither the list nor the disk is touched. */
EXPORT void DachOcxHolzlisteInDatei(const OLECHAR* fileName, DACH_BalkenListe* list)
{
    (void)list;
    Line l;
    start(&l, "DachOcxHolzlisteInDatei");
    add_wide(&l, fileName);
    finish(&l);
}

#ifndef FAKE_LACKING
EXPORT void DachOcxSortiereHolzliste(int32_t kind, DACH_BalkenListe* list)
{
    Line l;
    start(&l, "DachOcxSortiereHolzliste");
    add_int(&l, kind);
    add_int(&l, list->lAnzahlBalkenPositionen);
    finish(&l);
    if (kind != 2 || !list->pDieBalken) return;
    /* Reverses the array, which gives falling kinds for a list still in the order in which it was
       created: 1, 2, 3 becomes 3, 2, 1. With three lines there is one swap and the middle one
       stays. pSortInd is not adapted. */
    for (int32_t i = 0; i < list->lAnzahlBalkenPositionen / 2; ++i) {
        DACH_Balken t = list->pDieBalken[i];
        list->pDieBalken[i] = list->pDieBalken[list->lAnzahlBalkenPositionen - 1 - i];
        list->pDieBalken[list->lAnzahlBalkenPositionen - 1 - i] = t;
    }
}
#endif

#elif FAKE_OUTSIDE == 4

/* Collada library: the arrays' lengths are not passed, so the journal shows the whole
 * arrays only where nverts gives them (polygon mesh) and else the first entry, or "null". */

static void add_vector(Line* l, KwColladaVector v)
{
    /* A %g number takes at most 13 characters, as in -1.79769e+308, so three of them with tab,
       brackets and commas fit well into the buffer. */
    char buf[96];
    snprintf(buf, sizeof buf, "\t(%g,%g,%g)", v.x, v.y, v.z);
    add(l, buf);
}

/* Writes n numbers as one comma-separated field. The array must hold at least n entries; a null
   pointer gives null, and n = 0 gives an empty field. */
static void add_doubles(Line* l, const double* d, int n)
{
    if (!d) {
        add(l, "\tnull");
        return;
    }
    add(l, "\t");
    for (int i = 0; i < n; ++i) {
        char buf[40];
        snprintf(buf, sizeof buf, i ? ",%g" : "%g", d[i]);
        add(l, buf);
    }
}

static void add_int64s(Line* l, const int64_t* v, int n)
{
    if (!v) {
        add(l, "\tnull");
        return;
    }
    add(l, "\t");
    for (int i = 0; i < n; ++i) {
        char buf[32];
        /* int64_t may be long or long long depending on the platform, while %lld demands long
           long, hence the cast. */
        snprintf(buf, sizeof buf, i ? ",%lld" : "%lld", (long long)v[i]);
        add(l, buf);
    }
}

/* #name turns the macro argument into the journaled text, so the exported symbol and the name in
   the journal cannot drift apart. TEXT2 does the same for two texts. */
#define TEXT1(name)                  \
    EXPORT void name(const char* a)  \
    {                                \
        Line l;                      \
        start(&l, #name);            \
        add_ansi(&l, a);             \
        finish(&l);                  \
    }
#define TEXT2(name)                                \
    EXPORT void name(const char* a, const char* b) \
    {                                              \
        Line l;                                    \
        start(&l, #name);                          \
        add_ansi(&l, a);                           \
        add_ansi(&l, b);                           \
        finish(&l);                                \
    }

TEXT1(ColladaExpInit)
TEXT1(ColladaSetLayers)
TEXT1(ColladaAddWallOpen)
TEXT1(ColladaTransform)
TEXT2(ColladaSetColor)
TEXT2(ColladaAddImage)
TEXT2(ColladaAddEntity)

EXPORT void ColladaAddAsset(int32_t lengthFormat, int32_t lengthUnit, int32_t lengthPrecision)
{
    Line l;
    start(&l, "ColladaAddAsset");
    add_int(&l, lengthFormat);
    add_int(&l, lengthUnit);
    add_int(&l, lengthPrecision);
    finish(&l);
}

EXPORT void ColladaAddPoylgonMesh(int32_t nverts, const double* uv, const double* normals, const double* positions,
                                  const int64_t* indices, const char* colorName, const char* layerName,
                                  int32_t entityLevel)
{
    Line l;
    start(&l, "ColladaAddPoylgonMesh");
    add_int(&l, nverts);
    /* The lengths follow from nverts: for 4 vertices 8 uv values, 12 positions and 12 indices are
       read, so arrays that are not null must be at least that long. Of the normals only the first
       vector is shown. */
    add_doubles(&l, uv, 2 * nverts);
    add_doubles(&l, normals, normals ? 3 : 0);
    add_doubles(&l, positions, 3 * nverts);
    add_int64s(&l, indices, 3 * nverts);
    add_ansi(&l, colorName);
    add_ansi(&l, layerName);
    add_int(&l, entityLevel);
    finish(&l);
}

EXPORT void ColladaAddCamera(const char* name, KwColladaVector eye, KwColladaVector target, KwColladaVector up,
                             double angleFov)
{
    Line l;
    start(&l, "ColladaAddCamera");
    add_ansi(&l, name);
    add_vector(&l, eye);
    add_vector(&l, target);
    add_vector(&l, up);
    add_double(&l, angleFov);
    finish(&l);
}

EXPORT void ColladaAddMesh(int32_t npolygons, int32_t nverts, const double* uv, const int64_t* numberOfPoints,
                           const double* positions, const double* normals, const int64_t* indices,
                           const char* material, const char* layer, int32_t entLevel)
{
    Line l;
    start(&l, "ColladaAddMesh");
    add_int(&l, npolygons);
    add_int(&l, nverts);
    /* nverts does not tell how long the arrays are here, so only the start of each is read: one uv
       pair, one point count, one position, one normal and one index. Each array must have that
       much or be null. */
    add_doubles(&l, uv, 2);
    add_int64s(&l, numberOfPoints, 1);
    add_doubles(&l, positions, 3);
    add_doubles(&l, normals, 3);
    add_int64s(&l, indices, 1);
    add_ansi(&l, material);
    add_ansi(&l, layer);
    add_int(&l, entLevel);
    finish(&l);
}

EXPORT void ColladaAddMeshWithHoles(int32_t count, int32_t countVoid, int32_t countSolid, const double* positions,
                                    const int64_t* indices, const int64_t* indicesVoid, const char* colorLayerName,
                                    const char* layerName, int32_t entityLevel)
{
    Line l;
    start(&l, "ColladaAddMeshWithHoles");
    add_int(&l, count);
    add_int(&l, countVoid);
    add_int(&l, countSolid);
    /* Reads the first position and the first three entries of both index arrays; a null array,
       such as that of a mesh without voids, is journaled as null. */
    add_doubles(&l, positions, 3);
    add_int64s(&l, indices, 3);
    add_int64s(&l, indicesVoid, 3);
    add_ansi(&l, colorLayerName);
    add_ansi(&l, layerName);
    add_int(&l, entityLevel);
    finish(&l);
}

/* Shared by the five light functions. A null target leaves its field out, and angles says whether
   alpha and beta are journaled; a separate flag is needed because 0 is a valid angle. */
static void light(const char* function, const char* name, KwColladaVector position, const KwColladaVector* target,
                  double alpha, double beta, int angles)
{
    Line l;
    start(&l, function);
    add_ansi(&l, name);
    add_vector(&l, position);
    if (target) add_vector(&l, *target);
    if (angles) {
        add_double(&l, alpha);
        add_double(&l, beta);
    }
    finish(&l);
}

EXPORT void ColladaAddSpotLight(const char* name, KwColladaVector position, KwColladaVector target)
{
    light("ColladaAddSpotLight", name, position, &target, 0, 0, 0);
}

EXPORT void ColladaAddSpotLightDegree(const char* name, KwColladaVector position, double alpha, double beta)
{
    light("ColladaAddSpotLightDegree", name, position, NULL, alpha, beta, 1);
}

EXPORT void ColladaAddPointLight(const char* name, KwColladaVector position)
{
    light("ColladaAddPointLight", name, position, NULL, 0, 0, 0);
}

EXPORT void ColladaAddDistantLight(const char* name, KwColladaVector position, KwColladaVector target)
{
    light("ColladaAddDistantLight", name, position, &target, 0, 0, 0);
}

EXPORT void ColladaAddDistantLightDegree(const char* name, KwColladaVector position, double alpha, double beta)
{
    light("ColladaAddDistantLightDegree", name, position, NULL, alpha, beta, 1);
}

#elif FAKE_OUTSIDE == 5

/* Visualisation library: an area object counts its polygons; lmEndAreaObj makes an object
 * holding that count (none for 0 areas); an instance refers to its object. Materials are
 * journaled by their order of first appearance ("m0", "m1"...). */

typedef struct Area {
    uint32_t areas;
} Area;
typedef struct Object {
    /* Must stay the first member: the preview library reads the count through a plain uint32_t
       pointer to the object, without knowing this struct. */
    uint32_t areas;
} Object;

static const void* materials[64];

/* Numbers materials by address, not by content, and keeps the table as long as the library is
   loaded, so numbering goes on across objects. The search may stop at the first empty slot because
   slots fill in order and are not emptied. Once 64 addresses are known, a further one gives -1. */
static int material_number(const void* m)
{
    for (int i = 0; i < 64; ++i) {
        if (materials[i] == m) return i;
        if (!materials[i]) {
            materials[i] = m;
            return i;
        }
    }
    return -1;
}

EXPORT LM_BOOL16 lmBeginAreaObj(float minPointDistance, float sharpAngle, void** area)
{
    Line l;
    start(&l, "lmBeginAreaObj");
    add_double(&l, minPointDistance);
    add_double(&l, sharpAngle);
    finish(&l);
    *area = calloc(1, sizeof(Area));
    /* These functions answer -1 for true and do not look at KW_FAKE_RESULT, so a failure cannot be
       provoked through it. */
    return -1;
}

EXPORT LM_BOOL16 lmAreaObjAddPol(void* area, void* feedback, LM_AREAOBJ_POL_TYP* polygon, LM_BOOL16 forceSharp,
                                 MAT_TYP* material, const char* textureName)
{
    Line l;
    start(&l, "lmAreaObjAddPol");
    add_int(&l, polygon->ConturCnt);
    /* Only the first contour is written out point by point; the others show merely in the contour
       count. The polygon therefore needs at least one contour. */
    add_int(&l, polygon->PntCntOfConturs[0]);
    add(&l, "\t");
    for (int32_t i = 0; i < polygon->PntCntOfConturs[0]; ++i) {
        const LM_AREAOBJ_PNT_TYP* p = &polygon->PntsOfConturs[0][i];
        char buf[96];
        snprintf(buf, sizeof buf, "(%g,%g,%g,%g,%g)", p->x, p->y, p->z, p->u, p->v);
        add(&l, buf);
    }
    add_int(&l, forceSharp);
    char buf[160];
    /* The fields are number, diffuse-position values Od, then Os, Alf, the three K factors and
       Flags, parted by slashes. The values are those at the time of the call, so a material
       changed between two polygons keeps its number and shows different values. */
    snprintf(buf, sizeof buf, "\tm%d(%g,%g,%g/%g,%g,%g/%g/%g,%g,%g/%u)", material_number(material), material->Od.r,
             material->Od.g, material->Od.b, material->Os.r, material->Os.g, material->Os.b, material->Alf,
             material->Ka, material->Kd, material->Ks, material->Flags);
    add(&l, buf);
    /* Adds a field only when one of the two was passed. In the plain case the line ends with the
       material. */
    add(&l, feedback || textureName ? "\tfeedback-or-texture" : "");
    finish(&l);
    ((Area*)area)->areas++;
    return -1;
}

/* Finishes the area object and frees it, so the caller must not use that address again. With 0
   areas the answer is still -1 but the object is null; callers have to test the pointer and not
   just the return value. */
EXPORT LM_BOOL16 lmEndAreaObj(void* area, void** object, LM_SLAP_INFO_TYP* info)
{
    Area* a = area;
    Line l;
    start(&l, "lmEndAreaObj");
    add_int(&l, a->areas);
    finish(&l);
    memset(info, 0, sizeof *info);
    /* The same count goes to the info block and, below, into the object, from where the later
       calls journal it. */
    info->NoOfAreas = a->areas;
    *object = NULL;
    if (a->areas) {
        Object* o = calloc(1, sizeof(Object));
        o->areas = a->areas;
        *object = o;
    }
    free(a);
    return -1;
}

EXPORT LM_BOOL16 lmMakeIObj(void* object, void* feedback, void* textures, int32_t room1, int32_t room2,
                            LM_BOOL16 lampsOn, LM_BOOL16 isRoomObject, const float* matrix, void** instance)
{
    Line l;
    start(&l, "lmMakeIObj");
    add_int(&l, ((Object*)object)->areas);
    add_int(&l, room1);
    add_int(&l, room2);
    add_int(&l, lampsOn);
    add_int(&l, isRoomObject);
    int identity = 1;
    /* In a 4 by 4 matrix the indices 0, 5, 10 and 15 form the diagonal, the ones divisible by 5.
       The test is the same for row and column order and compares exactly, so 0.9999 on the
       diagonal gives other. */
    for (int i = 0; i < 16; ++i) identity &= matrix[i] == (i % 5 == 0 ? 1.0f : 0.0f);
    add(&l, identity ? "\tidentity" : "\tother");
    add(&l, feedback || textures ? "\tfeedback-or-textures" : "");
    finish(&l);
    *instance = object;
    return -1;
}

/* An instance is the object's own address, so nothing is freed here and the object lives on until
   lmDelObj. The count is read through that address, so instances have to be deleted before their
   object. */
EXPORT LM_BOOL16 lmDelIObj(void** instance, uint32_t* remaining)
{
    Line l;
    start(&l, "lmDelIObj");
    add_int(&l, ((Object*)*instance)->areas);
    finish(&l);
    *instance = NULL;
    *remaining = 0;
    return -1;
}

EXPORT LM_BOOL16 lmDelObj(void** object)
{
    Line l;
    start(&l, "lmDelObj");
    add_int(&l, ((Object*)*object)->areas);
    finish(&l);
    /* The count was journaled above, while the object still existed. Instances made from it are
       invalid from here on. */
    free(*object);
    *object = NULL;
    return -1;
}

/* Bound but not called by the program. */
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define UNUSED_EXPORT(name, params)      \
    EXPORT LM_BOOL16 name params         \
    {                                    \
        Line l;                          \
        start(&l, #name);                \
        finish(&l);                      \
        return 0;                        \
    }
/* These take their parameters without reading them and answer 0, unlike the -1 of the working
   functions. A call that reaches one is visible by its name in the journal. */
UNUSED_EXPORT(lmAreaObjAddTri, (void* a, void* f, LM_AREAOBJ_PNT_TYP* p0, LM_AREAOBJ_PNT_TYP* p1,
                                LM_AREAOBJ_PNT_TYP* p2, int32_t s, MAT_TYP* m, const char* t))
UNUSED_EXPORT(lmAreaObjAddQuad, (void* a, void* f, LM_AREAOBJ_PNT_TYP* p0, LM_AREAOBJ_PNT_TYP* p1,
                                 LM_AREAOBJ_PNT_TYP* p2, LM_AREAOBJ_PNT_TYP* p3, int32_t s, MAT_TYP* m, const char* t))
UNUSED_EXPORT(lmGenMeshObj, (uint32_t v, uint32_t a, LM_AREAOBJ_PNT_TYP* p, LM_MESH_AREA_TYP* ar, int16_t n,
                             MAT_TYP* m, const char* t, void** o, LM_SLAP_INFO_TYP* i))
UNUSED_EXPORT(lmSetSubObName, (void* o, uint32_t s, const char* lang, const char* name))
UNUSED_EXPORT(lmMakeEmptyTex, (void** t))
UNUSED_EXPORT(lmSetTexInfo2, (LM_TEX_TYP* t, const char* a, const char* b, void* f))

#elif FAKE_OUTSIDE == 6

/* Preview library: ExportO2C_NoDialog journals its objects (their area counts), the group
 * block (the two flags and the name as UTF-16 units) and the file name, and writes a small
 * file there; KW_FAKE_RESULT=0 makes it fail without writing. */

EXPORT LM_BOOL16 ExportO2C_NoDialog(int32_t objectCount, PVOBJ_TYP* objects, int32_t groupCount, GROUP_TYP* groups,
                                    const char* fileName)
{
    Line l;
    start(&l, "ExportO2C_NoDialog");
    add_int(&l, objectCount);
    add(&l, "\t");
    for (int32_t i = 0; i < objectCount; ++i) {
        char buf[48];
        /* Each object appears as area count and group index, as in 12/0,5/1 for two objects. The
           count is the first member of the object made by the visualisation library, so theObj
           must point to such an object. */
        snprintf(buf, sizeof buf, i ? ",%u/%d" : "%u/%d", *(const uint32_t*)objects[i].theObj,
                 objects[i].lGroupIndex);
        add(&l, buf);
    }
    add_int(&l, groupCount);
    /* Only the first group block is read, whatever groupCount says, so groups must point to at
       least one. */
    add_int(&l, groups->bVisible);
    add_int(&l, groups->bKeineFolien);
    add_wide(&l, groups->szBezeichnung);
    int zeros = 1;
    /* add_wide stops at the end of the name, so this looks at what lies behind it: any unit from
       index 12 to 255 that is not zero gives dirty. A name of more than 12 units counts as dirty
       too. */
    for (size_t i = 0; i < 256; ++i)
        if (i > 11 && groups->szBezeichnung[i]) zeros = 0;
    add(&l, zeros ? "\tcleared" : "\tdirty");
    add_ansi(&l, fileName);
    finish(&l);
    /* Comes after the journal line, so a provoked failure still leaves its trace. Any result other
       than 0, the default included, goes on to write the file. */
    if (result() == 0) return 0;
    FILE* f = fopen(fileName, "wb");
    if (!f) return 0;
    /* The file holds one short line, "O2C 3" for three objects, by which a test can recognise it. */
    fprintf(f, "O2C %d\n", objectCount);
    fclose(f);
    return -1;
}

EXPORT LM_BOOL16 ZeigeVorschauDialog(int32_t n, PVOBJ_TYP* o, int32_t g, GROUP_TYP* gr)
{
    (void)n; (void)o; (void)g; (void)gr;
    Line l;
    start(&l, "ZeigeVorschauDialog");
    finish(&l);
    /* Answers 0 independently of KW_FAKE_RESULT, as ExportO2C below does; the arguments are not
       journaled. */
    return 0;
}

EXPORT LM_BOOL16 ExportO2C(int32_t n, PVOBJ_TYP* o, int32_t g, GROUP_TYP* gr)
{
    (void)n; (void)o; (void)g; (void)gr;
    Line l;
    start(&l, "ExportO2C");
    finish(&l);
    return 0;
}

EXPORT LM_BOOL16 ExportO2C_supported(void)
{
    /* Leaves no journal line, so a test cannot count how often the caller asks. */
    return -1;
}

#elif FAKE_OUTSIDE == 7

/* Toolkit: ids count up from 100; an attribute store by instance and name holds the last
 * value put (with its code); an aggregate holds up to 16 appended values that an iterator
 * walks; a select value keeps its type-id cell (or none) and its text. The find writes
 * maxBufferSize ids (1, 2, 3...) and reports 250 hits. */

#define STORE_MAX 64
#define AGGR_MAX 16
/* One stored value; which member counts depends on code: r for 1, text for 4 and 5, and i for the
   rest. A value that came as a select holds the code found inside its block, and there code 9 uses
   text too. Stored texts are cut at 63 bytes. */
typedef struct Value {
    int32_t code;
    int32_t i;
    double r;
    char text[64];
    /* select parts */
    int32_t value0, value12, hasType, typeId;
} Value;
/* An empty name marks a free slot. Names must have at most 31 characters for a later lookup to
   match, since the stored copy is cut there. */
typedef struct Attr {
    uint32_t instance;
    char name[32];
    Value v;
} Attr;
typedef struct Aggr {
    uint32_t id;
    int count;
    Value items[AGGR_MAX];
} Aggr;
static Attr store[STORE_MAX];
static Aggr aggrs[8];
/* An iterator is an index into these two arrays. iterAggr holds the aggregate's id, with 0 for a
   free slot; iterPos counts the steps taken, so 0 means before the first value and n means
   standing on item n - 1. */
static uint32_t iterAggr[8], iterPos[8];
/* Instances and aggregates draw from the same counter, so an id belongs to one or the other. */
static uint32_t nextId = 100;

static Attr* attr(uint32_t instance, const char* name, int create)
{
    /* Goes through the whole table before a slot is taken, so putting an attribute twice replaces
       its value instead of storing a second one. With create 0 an unknown name gives null and the
       table stays as it is. */
    for (int i = 0; i < STORE_MAX; ++i)
        if (store[i].name[0] && store[i].instance == instance && !strcmp(store[i].name, name)) return &store[i];
    if (!create) return NULL;
    for (int i = 0; i < STORE_MAX; ++i)
        if (!store[i].name[0]) {
            store[i].instance = instance;
            snprintf(store[i].name, sizeof store[i].name, "%s", name);
            return &store[i];
        }
    return NULL;
}

static Aggr* aggr(uint32_t id)
{
    for (int i = 0; i < 8; ++i)
        if (aggrs[i].id == id) return &aggrs[i];
    return NULL;
}

static void log_int(const char* function, long long v)
{
    Line l;
    start(&l, function);
    add_int(&l, v);
    finish(&l);
}

static void log_int2(const char* function, long long a, long long b)
{
    Line l;
    start(&l, function);
    add_int(&l, a);
    add_int(&l, b);
    finish(&l);
}

/* n says how many of the two texts are journaled, so a function with one text does not get a stray
   null field. */
static void log_int_texts(const char* function, long long v, int n, const char* a, const char* b)
{
    Line l;
    start(&l, function);
    add_int(&l, v);
    add_ansi(&l, a);
    if (n > 1) add_ansi(&l, b);
    finish(&l);
}

/* Reads the value after code from ap into v and journals it. */
static void take(Line* l, int32_t code, va_list ap, Value* v)
{
    /* Clears the members that the code does not use, so reading a value back with another code
       gives 0 or an empty text instead of leftovers. The caller's ap has been used up when this
       returns; va_end is all it may do with it. */
    memset(v, 0, sizeof *v);
    v->code = code;
    add_int(l, code);
    if (code == 1) {
        v->r = va_arg(ap, double);
        add_double(l, v->r);
    } else if (code == 4 || code == 5) {
        const char* t = va_arg(ap, const char*);
        /* The store gets an empty text for a null pointer and a cut one for a long text, while the
           journal line below works from the caller's pointer and shows null or the text itself. */
        snprintf(v->text, sizeof v->text, "%s", t ? t : "");
        add_ansi(l, t);
    } else if (code == 10) {
        const SdaiSelectBlock* b = va_arg(ap, const SdaiSelectBlock*);
        /* Keeps the code from inside the block in place of 10, which is what give later writes
           back into the caller's block. */
        v->code = b->Code;
        v->value0 = b->Value0;
        v->value12 = b->Value12;
        v->hasType = b->TypeId != NULL;
        /* Copies the type id itself, so the caller's cell may disappear after the call. */
        v->typeId = b->TypeId ? *b->TypeId : 0;
        if (b->Code == 4 || b->Code == 5 || b->Code == 9)
            snprintf(v->text, sizeof v->text, "%s", b->Value.Text ? b->Value.Text : "");
        else if (b->Code == 1)
            v->r = b->Value.Real;
        else
            v->i = b->Value.Int;
        char buf[160];
        /* A missing type id shows as none:0, which sets it apart from an id that is really 0.
           Integer, real and text are all printed; the two that do not apply are 0 or empty. */
        snprintf(buf, sizeof buf, "\tselect(%d,%d,%s%d,%d,%d,%g,%s)", b->Value0, b->Code, b->TypeId ? "" : "none:",
                 v->typeId, b->Value12, v->i, v->r, v->text);
        add(l, buf);
    } else {
        v->i = va_arg(ap, int32_t);
        add_int(l, v->i);
    }
}

/* Writes v to the out address after code, as the code asks. */
static void give(int32_t code, va_list ap, Value* v)
{
    /* The requested code decides, not the stored one: a value put with code 1 and asked for as an
       integer gives 0. Texts are handed out as pointers into the stored value and so change with
       the next put to the same attribute. */
    if (code == 1) {
        *va_arg(ap, double*) = v->r;
    } else if (code == 4 || code == 5) {
        *va_arg(ap, const char**) = v->text;
    } else if (code == 10) {
        /* The caller passes the address of a pointer to its own block, and that block is filled in
           place; the pointer must be valid before the call. */
        SdaiSelectBlock* b = *va_arg(ap, SdaiSelectBlock**);
        b->Value0 = v->value0;
        b->Code = (uint8_t)v->code;
        /* Points at the library's copy of the type id, not at the cell the value was put with, so
           comparing addresses would fail where comparing ids succeeds. */
        b->TypeId = v->hasType ? &v->typeId : NULL;
        b->Value12 = v->value12;
        if (v->code == 4 || v->code == 5 || v->code == 9)
            b->Value.Text = v->text;
        else if (v->code == 1)
            b->Value.Real = v->r;
        else
            b->Value.Int = v->i;
    } else {
        *va_arg(ap, int32_t*) = v->i;
    }
}

EXPORT int32_t sdaiPutAttrBN(uint32_t instance, const char* name, int32_t code, ...)
{
    Line l;
    start(&l, "sdaiPutAttrBN");
    add_int(&l, instance);
    add_ansi(&l, name);
    Attr* a = attr(instance, name, 1);
    va_list ap;
    va_start(ap, code);
    /* Reads the value straight into the slot found above, replacing what the attribute held, and
       adds code and value to the line in the same pass. */
    take(&l, code, ap, &a->v);
    va_end(ap);
    finish(&l);
    return result();
}

EXPORT int32_t sdaiPutAttrsBN(uint32_t instance, int32_t number, const char* name, int32_t code, ...)
{
    Line l;
    start(&l, "sdaiPutAttrsBN");
    add_int(&l, instance);
    add_int(&l, number);
    add_ansi(&l, name);
    /* The value goes into a local that is dropped, so it appears in the journal but sdaiGetAttrBN
       does not find it. */
    Value v;
    va_list ap;
    va_start(ap, code);
    take(&l, code, ap, &v);
    va_end(ap);
    finish(&l);
    return result();
}

EXPORT int32_t sdaiGetAttrBN(uint32_t instance, const char* name, int32_t code, ...)
{
    Line l;
    start(&l, "sdaiGetAttrBN");
    add_int(&l, instance);
    add_ansi(&l, name);
    add_int(&l, code);
    finish(&l);
    Attr* a = attr(instance, name, 0);
    /* For an attribute that was not put before, the answer is 0 and the caller's out address is
       not written. */
    if (!a) return 0;
    va_list ap;
    va_start(ap, code);
    give(code, ap, &a->v);
    va_end(ap);
    return result();
}

/* Common part of sdaiAppend and sdaiAdd, which differ in their journal name. A variadic function
   cannot pass on its arguments as such, so both open the list and hand it over as a va_list. */
static int32_t append(const char* function, uint32_t id, int32_t code, va_list ap)
{
    Line l;
    start(&l, function);
    add_int(&l, id);
    Value v;
    take(&l, code, ap, &v);
    finish(&l);
    Aggr* g = aggr(id);
    /* Comes after the journal line, so a rejected value is still recorded. The 17th value for one
       aggregate gets 0; the ones before get the new count, 1 for the first. */
    if (!g || g->count >= AGGR_MAX) return 0;
    g->items[g->count++] = v;
    return g->count;
}

EXPORT int32_t sdaiAppend(int32_t list, int32_t code, ...)
{
    va_list ap;
    va_start(ap, code);
    int32_t r = append("sdaiAppend", (uint32_t)list, code, ap);
    va_end(ap);
    return r;
}

EXPORT int32_t sdaiAdd(uint32_t aggregate, int32_t code, ...)
{
    va_list ap;
    va_start(ap, code);
    int32_t r = append("sdaiAdd", aggregate, code, ap);
    va_end(ap);
    return r;
}

EXPORT uint32_t sdaiCreateAggrBN(uint32_t instance, const char* name)
{
    Line l;
    start(&l, "sdaiCreateAggrBN");
    add_int(&l, instance);
    add_ansi(&l, name);
    finish(&l);
    /* Instance and name are journaled but not stored, so the aggregate is reached by its id alone.
       Slots are not given back, so after 8 aggregates the answer is 0 for as long as the library
       stays loaded. */
    for (int i = 0; i < 8; ++i)
        if (!aggrs[i].id) {
            aggrs[i].id = nextId++;
            return aggrs[i].id;
        }
    return 0;
}

EXPORT int32_t sdaiCreateIterator(uint32_t aggregate)
{
    log_int("sdaiCreateIterator", aggregate);
    for (int i = 0; i < 8; ++i)
        if (!iterAggr[i]) {
            iterAggr[i] = aggregate;
            iterPos[i] = 0;
            /* The number is the slot plus 1000, which the functions taking an iterator subtract
               again. sdaiDeleteIterator only journals and leaves the slot taken, so a ninth
               iterator gets 0. */
            return 1000 + i;
        }
    return 0;
}

EXPORT int32_t sdaiNext(uint32_t iterator)
{
    log_int("sdaiNext", iterator);
    /* Unsigned on purpose of the range test below: iterator 0 wraps to a huge number, and one
       comparison rejects values below 1000 as well as those above 1007. */
    uint32_t i = iterator - 1000;
    if (i >= 8) return 0;
    Aggr* g = aggr(iterAggr[i]);
    /* An aggregate with two values gives 1, 1 and then 0. The position does not move past the end,
       so the last value stays readable. */
    if (!g || (int)iterPos[i] >= g->count) return 0;
    iterPos[i]++;
    return 1;
}

EXPORT int32_t sdaiGetAggrByIterator(uint32_t iterator, int32_t code, ...)
{
    Line l;
    start(&l, "sdaiGetAggrByIterator");
    add_int(&l, iterator);
    add_int(&l, code);
    finish(&l);
    uint32_t i = iterator - 1000;
    /* A new iterator stands before the first value, so sdaiNext has to be called first; until then
       the answer is 0 and nothing is written. */
    if (i >= 8 || iterPos[i] == 0) return 0;
    Aggr* g = aggr(iterAggr[i]);
    if (!g) return 0;
    va_list ap;
    va_start(ap, code);
    give(code, ap, &g->items[iterPos[i] - 1]);
    va_end(ap);
    return result();
}

EXPORT int32_t edmiGetAggrElement(uint32_t aggregate, int32_t index, int32_t code, ...)
{
    Line l;
    start(&l, "edmiGetAggrElement");
    add_int(&l, aggregate);
    add_int(&l, index);
    add_int(&l, code);
    finish(&l);
    Aggr* g = aggr(aggregate);
    /* The index counts from 0 and is independent of any iterator. Outside the range the caller's
       address stays untouched. */
    if (!g || index < 0 || index >= g->count) return 0;
    va_list ap;
    va_start(ap, code);
    give(code, ap, &g->items[index]);
    va_end(ap);
    return result();
}

EXPORT int32_t edmiFindInstancesBN(uint32_t model, const char* entityName, const char* condition,
                                   int32_t maxBufferSize, int32_t* index, int32_t* numberOfHits, uint32_t* buffer)
{
    Line l;
    start(&l, "edmiFindInstancesBN");
    add_int(&l, model);
    add_ansi(&l, entityName);
    add_ansi(&l, condition);
    add_int(&l, maxBufferSize);
    /* Both counters are read here as well as passed for output, so the caller has to set them
       before the call. */
    add_int(&l, *index);
    add_int(&l, *numberOfHits);
    finish(&l);
    /* The buffer needs room for maxBufferSize ids. With 100, a caller gets 1 to 100 while the hits
       say 250, so it sees more hits than ids. The start index has no influence and is not
       advanced. */
    for (int32_t i = 0; i < maxBufferSize; ++i) buffer[i] = (uint32_t)(i + 1);
    *numberOfHits = 250;
    return result();
}

EXPORT const char* edmiGetErrorText(int32_t code)
{
    static char text[64];
    /* The byte 0xe4 is a letter in Latin-1 but not valid UTF-8 on its own, so a caller that
       forgets to convert the text is found out. The space after it also ends the hex escape. The
       static buffer is overwritten by the next call. */
    snprintf(text, sizeof text, "Fehler \xe4 %d", code);
    return text;
}

/* The calls that only journal their arguments. */
static void log_texts(const char* function, int n, const char* a, const char* b, const char* c)
{
    Line l;
    start(&l, function);
    /* Always lists three texts, of which the first n are journaled; callers with fewer pass NULL
       for the rest. */
    const char* t[3] = {a, b, c};
    for (int i = 0; i < n; ++i) add_ansi(&l, t[i]);
    finish(&l);
}

EXPORT int32_t edmiDeleteDatabase(const char* location, const char* name, const char* password)
{
    log_texts("edmiDeleteDatabase", 3, location, name, password);
    return result();
}
EXPORT int32_t edmiCreateDatabase(const char* location, const char* name, const char* password)
{
    log_texts("edmiCreateDatabase", 3, location, name, password);
    return result();
}
EXPORT int32_t edmiOpenDatabase(const char* location, const char* name, const char* password)
{
    log_texts("edmiOpenDatabase", 3, location, name, password);
    return result();
}
EXPORT int32_t edmiCloseDatabase(const char* password)
{
    log_texts("edmiCloseDatabase", 1, password, NULL, NULL);
    return result();
}
EXPORT int32_t sdaiErrorQuery(void)
{
    log_texts("sdaiErrorQuery", 0, NULL, NULL, NULL);
    return result();
}
EXPORT int32_t sdaiOpenSession(void)
{
    log_texts("sdaiOpenSession", 0, NULL, NULL, NULL);
    return result();
}
EXPORT int32_t sdaiCloseSession(void)
{
    log_texts("sdaiCloseSession", 0, NULL, NULL, NULL);
    return result();
}
EXPORT int32_t edmiCompileFile(const char* expressFile, const char* diagnosticFile, const char* schemaName,
                               int32_t options, int32_t* warnings, int32_t* errors)
{
    Line l;
    start(&l, "edmiCompileFile");
    add_ansi(&l, expressFile);
    add_ansi(&l, diagnosticFile);
    add_ansi(&l, schemaName);
    add_int(&l, options);
    /* The two counters are journaled with the values the caller set and then replaced by 2 and 3,
       different numbers so that swapped addresses would show. */
    add_int(&l, *warnings);
    add_int(&l, *errors);
    finish(&l);
    *warnings = 2;
    *errors = 3;
    return result();
}
EXPORT int32_t edmiCreateRepository(const char* name, int32_t* id)
{
    /* The id goes out as 77 while the return value is the configured result, so a caller that
       mixes up the two passes on a recognisable number. */
    log_texts("edmiCreateRepository", 1, name, NULL, NULL);
    *id = 77;
    return result();
}
EXPORT int32_t sdaiOpenRepositoryBN(const char* name)
{
    log_texts("sdaiOpenRepositoryBN", 1, name, NULL, NULL);
    return result();
}
EXPORT int32_t edmiOpenRepository(uint32_t id, int32_t mode)
{
    log_int2("edmiOpenRepository", id, mode);
    return result();
}
EXPORT int32_t sdaiOpenModel(uint32_t id, int32_t mode)
{
    log_int2("sdaiOpenModel", id, mode);
    return result();
}
EXPORT int32_t sdaiCreateModelBN(uint32_t repository, const char* modelName, const char* schemaName)
{
    log_int_texts("sdaiCreateModelBN", repository, 2, modelName, schemaName);
    return result();
}
EXPORT int32_t sdaiCreateInstanceBN(uint32_t model, const char* entityName)
{
    log_int_texts("sdaiCreateInstanceBN", model, 1, entityName, NULL);
    /* Hands out a new id instead of the configured result, so two instances have separate
       attributes in the store. The first id after loading is 100, unless an aggregate took it. */
    return (int32_t)nextId++;
}
EXPORT int32_t sdaiOpenModelBN(uint32_t repository, const char* modelName, int32_t mode)
{
    Line l;
    start(&l, "sdaiOpenModelBN");
    add_int(&l, repository);
    add_ansi(&l, modelName);
    add_int(&l, mode);
    finish(&l);
    return result();
}
EXPORT int32_t edmiDeleteModelBN(int32_t repository, const char* modelName)
{
    log_int_texts("edmiDeleteModelBN", repository, 1, modelName, NULL);
    return result();
}
EXPORT int32_t edmiGetDefinedType(int32_t model, const char* typeName)
{
    log_int_texts("edmiGetDefinedType", model, 1, typeName, NULL);
    return result();
}
EXPORT int32_t sdaiCloseModel(uint32_t model)
{
    log_int("sdaiCloseModel", model);
    return result();
}
EXPORT int32_t sdaiCloseRepository(uint32_t id)
{
    log_int("sdaiCloseRepository", id);
    return result();
}
EXPORT int32_t sdaiDeleteIterator(uint32_t iterator)
{
    log_int("sdaiDeleteIterator", iterator);
    return result();
}
EXPORT int32_t sdaiGetMemberCount(uint32_t aggregate)
{
    log_int("sdaiGetMemberCount", aggregate);
    Aggr* g = aggr(aggregate);
    /* The real count of appended values, not the configured result; an id that is not found gives
       0. */
    return g ? g->count : 0;
}
EXPORT uint32_t sdaiGetInstanceType(uint32_t instance)
{
    log_int("sdaiGetInstanceType", instance);
    /* The same type for any instance, as no type is kept when an instance is created. */
    return 4242;
}
EXPORT int32_t edmiWriteStepFile(const char* repName, const char* headModName, const char* modName,
                                 const char* outFileName, const char* diaFileName, const char* shortNamesFile,
                                 int32_t options, int32_t realPrecision, int32_t* warnings, int32_t* errors,
                                 int32_t* sdaiError)
{
    Line l;
    start(&l, "edmiWriteStepFile");
    const char* t[6] = {repName, headModName, modName, outFileName, diaFileName, shortNamesFile};
    for (int i = 0; i < 6; ++i) add_ansi(&l, t[i]);
    add_int(&l, options);
    add_int(&l, realPrecision);
    /* Of the three output counters only the warnings are journaled with their incoming value.
       Afterwards warnings, errors and sdaiError become 1, 2 and 3, so each can be recognised at
       the caller's end. */
    add_int(&l, *warnings);
    finish(&l);
    *warnings = 1;
    *errors = 2;
    *sdaiError = 3;
    return result();
}
EXPORT int32_t edmiReadStepFile(const char* fileName, const char* logFileName, const char* sumFileName,
                                const char* repositoryName, const char* headerModelName, const char* modelName,
                                const char* schemaName, const char* shortNamesFile, int32_t cacheSize,
                                int32_t options, int32_t* sdaiError)
{
    Line l;
    start(&l, "edmiReadStepFile");
    const char* t[8] = {fileName, logFileName, sumFileName, repositoryName, headerModelName, modelName, schemaName,
                        shortNamesFile};
    for (int i = 0; i < 8; ++i) add_ansi(&l, t[i]);
    add_int(&l, cacheSize);
    add_int(&l, options);
    finish(&l);
    *sdaiError = 9;
    /* The error number is set to 9 whatever this returns, so a caller must take success or failure
       from the return value. */
    return result();
}

#endif
