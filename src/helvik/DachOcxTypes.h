/* Roof-framing records exchanged with the roof library and edited by the rafter-plan sheet.
 * Plain data, usable from C and C++ and from any thread; every record is pointer-free, so its
 * layout is the same in 32-bit and 64-bit builds (checked below, field by field).
 * Records that carry addresses into the roof library's memory are not declared here. */
#ifndef KW_DACHOCX_TYPES_H
#define KW_DACHOCX_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define DACHOCX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define DACHOCX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the roof-framing records are little-endian and read in place"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A 32-bit integer read as false when 0 and true otherwise; written as the host wrote it. */
typedef int32_t DACHOCX_BOOL32;

/* General roof data. */
typedef struct DACHOCX_ALLGEMEIN {
    double dDickeKonstruktion;        /* thickness of the construction */
    double dDickeEindeckung;          /* thickness of the roofing */
    double dDachrinnenDurchmesser;    /* gutter diameter */
    DACHOCX_BOOL32 bEindeckungTransparent;
    DACHOCX_BOOL32 bDachHorizonztalBegrenzen;
    double SchnittHoehe;              /* section height */
} DACHOCX_ALLGEMEIN;

/* Roof details. */
typedef struct DACHOCX_DETAILS {
    DACHOCX_BOOL32 bMitDachrinne;          /* with gutter */
    DACHOCX_BOOL32 bMitTraufDetail;        /* with eaves detail */
    int32_t lTraufDetailTyp;               /* kind of eaves detail */
    DACHOCX_BOOL32 bMitFirstSteinen;       /* with ridge tiles */
    DACHOCX_BOOL32 bPfettenKoepfeSichtbar; /* purlin heads visible */
    int32_t filler;
    double dSparrenKopfLaenge;             /* rafter end length */
    double dSparrenKopfTiefe;              /* rafter end depth */
    double dGesimsHoeheStirn;              /* cornice height at the gable */
    double dGesimsNeigungStirn;            /* cornice slope at the gable */
} DACHOCX_DETAILS;

/* Timber construction switches and heights. */
typedef struct DACHOCX_HOLZKONSTRUKTION {
    DACHOCX_BOOL32 bMitSparren;       /* with rafters */
    DACHOCX_BOOL32 bMitKehlbalken;    /* with collar beams */
    DACHOCX_BOOL32 bMitGratsparren;   /* with hip and valley rafters */
    DACHOCX_BOOL32 bMitFusspfetten;   /* with bottom purlins */
    DACHOCX_BOOL32 bMitFirstpfetten;  /* with ridge purlins */
    DACHOCX_BOOL32 bMitMittelpfetten; /* with centre purlins */
    double dHoeheUKMittelpfetten;     /* height of the underside of the centre purlins */
    double dHoeheOKKehlbalken;        /* height of the top of the collar beams */
    double dMaxSparrenAbstand;        /* maximum rafter spacing */
    double dAbstandOrtgangSparren;    /* distance of the first rafter from the verge */
    double dMaxUeberstandEindeckung;  /* maximum overhang of the roofing */
} DACHOCX_HOLZKONSTRUKTION;

/* Timber cross-sections, width before thickness for each member. */
typedef struct DACHOCX_HOLZABMESSUNGEN {
    double dSparrenBreite;       /* rafters */
    double dSparrenDicke;
    double dKehlbalkenBreite;    /* collar beams */
    double dKehlbalkenDicke;
    double dGratsparrenBreite;   /* hip and valley rafters */
    double dGratsparrenDicke;
    double dFusspfettenBreite;   /* bottom purlins */
    double dFusspfettenDicke;
    double dMittelpfettenBreite; /* centre purlins */
    double dMittelpfettenDicke;
    double dFirstpfettenBreite;  /* ridge purlins */
    double dFirstpfettenDicke;
    double dKehlbohlenBreite;    /* valley boards */
    double dKehlbohlenDicke;
} DACHOCX_HOLZABMESSUNGEN;

/* One point of a slap outline. */
typedef struct DACHOCX_XYZ {
    float x;
    float y;
    float z;
} DACHOCX_XYZ;

/* One slap as sent to the client: the two outline fields hold the index of the slap's first
 * point pair in the point list that travels beside it; the transformation is copied as it
 * stands. */
typedef struct DACHOCX_SLAP_transfer {
    int32_t lAnzahl;       /* number of point pairs */
    int32_t pDieKoorOben;  /* index of the first point pair */
    int32_t pDieKoorUnten; /* the same index */
    int32_t filler;        /* 0 */
    uint8_t Matrix[96];
} DACHOCX_SLAP_transfer;

/* One line of the timber list. */
typedef struct DACH_Balken {
    int32_t eTyp;
    int32_t lAnzahl; /* count */
    float fBreite;
    float fDicke;
    float fLaenge;
} DACH_Balken;

/* A wall edge. */
typedef struct TWandKante {
    double x1;
    double y1;
    double x2;
    double y2;
} TWandKante;

#ifdef __cplusplus
}
#endif

#define DACHOCX_CHECK_FIELD(type, field, offset) \
    DACHOCX_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " offset")
#define DACHOCX_CHECK_SIZE(type, size) DACHOCX_STATIC_ASSERT(sizeof(type) == (size), #type " size")

DACHOCX_CHECK_FIELD(DACHOCX_ALLGEMEIN, dDickeKonstruktion, 0);
DACHOCX_CHECK_FIELD(DACHOCX_ALLGEMEIN, dDickeEindeckung, 8);
DACHOCX_CHECK_FIELD(DACHOCX_ALLGEMEIN, dDachrinnenDurchmesser, 16);
DACHOCX_CHECK_FIELD(DACHOCX_ALLGEMEIN, bEindeckungTransparent, 24);
DACHOCX_CHECK_FIELD(DACHOCX_ALLGEMEIN, bDachHorizonztalBegrenzen, 28);
DACHOCX_CHECK_FIELD(DACHOCX_ALLGEMEIN, SchnittHoehe, 32);
DACHOCX_CHECK_SIZE(DACHOCX_ALLGEMEIN, 40);

DACHOCX_CHECK_FIELD(DACHOCX_DETAILS, bMitDachrinne, 0);
DACHOCX_CHECK_FIELD(DACHOCX_DETAILS, bMitTraufDetail, 4);
DACHOCX_CHECK_FIELD(DACHOCX_DETAILS, lTraufDetailTyp, 8);
DACHOCX_CHECK_FIELD(DACHOCX_DETAILS, bMitFirstSteinen, 12);
DACHOCX_CHECK_FIELD(DACHOCX_DETAILS, bPfettenKoepfeSichtbar, 16);
DACHOCX_CHECK_FIELD(DACHOCX_DETAILS, filler, 20);
DACHOCX_CHECK_FIELD(DACHOCX_DETAILS, dSparrenKopfLaenge, 24);
DACHOCX_CHECK_FIELD(DACHOCX_DETAILS, dSparrenKopfTiefe, 32);
DACHOCX_CHECK_FIELD(DACHOCX_DETAILS, dGesimsHoeheStirn, 40);
DACHOCX_CHECK_FIELD(DACHOCX_DETAILS, dGesimsNeigungStirn, 48);
DACHOCX_CHECK_SIZE(DACHOCX_DETAILS, 56);

DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, bMitSparren, 0);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, bMitKehlbalken, 4);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, bMitGratsparren, 8);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, bMitFusspfetten, 12);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, bMitFirstpfetten, 16);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, bMitMittelpfetten, 20);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, dHoeheUKMittelpfetten, 24);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, dHoeheOKKehlbalken, 32);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, dMaxSparrenAbstand, 40);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, dAbstandOrtgangSparren, 48);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZKONSTRUKTION, dMaxUeberstandEindeckung, 56);
DACHOCX_CHECK_SIZE(DACHOCX_HOLZKONSTRUKTION, 64);

DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dSparrenBreite, 0);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dSparrenDicke, 8);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dKehlbalkenBreite, 16);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dKehlbalkenDicke, 24);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dGratsparrenBreite, 32);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dGratsparrenDicke, 40);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dFusspfettenBreite, 48);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dFusspfettenDicke, 56);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dMittelpfettenBreite, 64);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dMittelpfettenDicke, 72);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dFirstpfettenBreite, 80);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dFirstpfettenDicke, 88);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dKehlbohlenBreite, 96);
DACHOCX_CHECK_FIELD(DACHOCX_HOLZABMESSUNGEN, dKehlbohlenDicke, 104);
DACHOCX_CHECK_SIZE(DACHOCX_HOLZABMESSUNGEN, 112);

DACHOCX_CHECK_FIELD(DACHOCX_XYZ, x, 0);
DACHOCX_CHECK_FIELD(DACHOCX_XYZ, y, 4);
DACHOCX_CHECK_FIELD(DACHOCX_XYZ, z, 8);
DACHOCX_CHECK_SIZE(DACHOCX_XYZ, 12);

DACHOCX_CHECK_FIELD(DACHOCX_SLAP_transfer, lAnzahl, 0);
DACHOCX_CHECK_FIELD(DACHOCX_SLAP_transfer, pDieKoorOben, 4);
DACHOCX_CHECK_FIELD(DACHOCX_SLAP_transfer, pDieKoorUnten, 8);
DACHOCX_CHECK_FIELD(DACHOCX_SLAP_transfer, filler, 12);
DACHOCX_CHECK_FIELD(DACHOCX_SLAP_transfer, Matrix, 16);
DACHOCX_CHECK_SIZE(DACHOCX_SLAP_transfer, 112);

DACHOCX_CHECK_FIELD(DACH_Balken, eTyp, 0);
DACHOCX_CHECK_FIELD(DACH_Balken, lAnzahl, 4);
DACHOCX_CHECK_FIELD(DACH_Balken, fBreite, 8);
DACHOCX_CHECK_FIELD(DACH_Balken, fDicke, 12);
DACHOCX_CHECK_FIELD(DACH_Balken, fLaenge, 16);
DACHOCX_CHECK_SIZE(DACH_Balken, 20);

DACHOCX_CHECK_FIELD(TWandKante, x1, 0);
DACHOCX_CHECK_FIELD(TWandKante, y1, 8);
DACHOCX_CHECK_FIELD(TWandKante, x2, 16);
DACHOCX_CHECK_FIELD(TWandKante, y2, 24);
DACHOCX_CHECK_SIZE(TWandKante, 32);

DACHOCX_STATIC_ASSERT(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double");

#endif /* KW_DACHOCX_TYPES_H */
