/* The version record our modules carry in their file: a section ".kw_version" holding
 * "KWVERS01" and four little-endian uint32 (version MS, version LS, flags mask, flags), so
 * that a reader can tell a module's version without loading it. Plain C, usable from C
 * and C++. Put KW_VERSION_RECORD in a source file that is always linked into the module
 * (its start-up list): an unreferenced object of a static library is not. */
#ifndef KW_VERSION_H
#define KW_VERSION_H

#define KW_VERSION_SECTION ".kw_version"
#define KW_VERSION_MAGIC "KWVERS01"
#define KW_VERSION_RECORD_SIZE 24

/* The flags a record may carry (debug, prerelease, patched, private build, info inferred,
 * special build), as the file-version flags mask. */
#define KW_VERSION_FLAGS_MASK 0x3Fu

#define KW_VERSION_LE32_(v)                                                              \
    (unsigned char)((v)&0xFFu), (unsigned char)(((v) >> 8) & 0xFFu),                     \
        (unsigned char)(((v) >> 16) & 0xFFu), (unsigned char)(((v) >> 24) & 0xFFu)

/* Version numbers in the two 32-bit halves: major.minor in MS, patch.build in LS. */
#define KW_VERSION_MS(major, minor) ((((unsigned)(major)&0xFFFFu) << 16) | ((unsigned)(minor)&0xFFFFu))
#define KW_VERSION_LS(patch, build) ((((unsigned)(patch)&0xFFFFu) << 16) | ((unsigned)(build)&0xFFFFu))

/* Defines the record of this module (once per module). */
#define KW_VERSION_RECORD(major, minor, patch, build, flags)                                          \
    __attribute__((used, section(KW_VERSION_SECTION), aligned(1))) static const unsigned char          \
        kw_version_record[KW_VERSION_RECORD_SIZE] = {                                                  \
            'K', 'W', 'V', 'E', 'R', 'S', '0', '1',                                                    \
            KW_VERSION_LE32_(KW_VERSION_MS(major, minor)), KW_VERSION_LE32_(KW_VERSION_LS(patch, build)), \
            KW_VERSION_LE32_(KW_VERSION_FLAGS_MASK), KW_VERSION_LE32_((unsigned)(flags))}

/* The record of the project's own version, from the numbers the build passes in
 * (KW_VERSION_MAJOR ... KW_VERSION_TWEAK, set from the CMake project version). */
#define KW_PROJECT_VERSION_RECORD(flags) \
    KW_VERSION_RECORD(KW_VERSION_MAJOR, KW_VERSION_MINOR, KW_VERSION_PATCH, KW_VERSION_TWEAK, flags)

#endif /* KW_VERSION_H */
