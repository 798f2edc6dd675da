// The binary contents of the three settings files as old installations wrote them: the machine
// record (3348 bytes), the user record (524 bytes) and the globals record of the system settings
// (698 bytes). Only read, never written. Plain record types; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "LeField.h"
#include "ShortString.h"
#include "TextCodec.h"

namespace kw {

// The record from the start of the stream (the caller checked its size); bytes the stream
// does not hold stay zero.
template <class R>
R ReadLegacyRecord(std::istream& Stream) {
    // The braces zero the whole record first. read stores only the bytes it gets, so without them
    // the fields behind a short stream's end would be indeterminate.
    R record{};
    // On a stream whose failbit is already set, neither this seek nor the read below does
    // anything, and the caller gets an all-zero record. Nothing in the return value tells that
    // apart from a file of zeros.
    Stream.seekg(0);
    // The raw bytes land directly in the object, so R must be trivially copyable and its members
    // must lie exactly as on disk. The static_asserts after each record guard that layout.
    Stream.read(reinterpret_cast<char*>(&record), sizeof record);
    return record;
}

// A short string of a legacy record as UTF-8 text (its bytes are CP1252).
template <std::size_t N>
std::string LegacyText(const ShortString<N>& s) {
    return Cp1252ToUtf8(s.bytes());
}

// Declaration order is disk order. Each string255 takes 256 bytes, a length byte and up to 255
// characters, so the twelve folders before LastProjekt fill offsets 0 to 3071. Inserting, removing
// or resizing a member shifts everything after it.
struct t_SyskonMachine {
    string255 Programmdirectory;
    string255 Formulardirectory;
    string255 Documentdirectory;
    string255 ObjektDirectory;
    string255 SystemDirectory;
    string255 ObjektstammDirectory;
    string255 UserConfigDirectory;
    string255 AusdruckDirectory;
    string255 StammDatenDirectory;
    string255 PictureDirectory;
    string255 KatalogDirectory;
    string255 BasisDirectory;
    // Must stay for its 20 bytes: 3072 + 5 * 4 = 3092, where StammprojektDirectory starts.
    le<int32_t> LastProjekt[5];  // no meaning on disk
    string255 StammprojektDirectory;
};
// Alignment 1 means the compiler has no reason to insert padding, so the size is the plain sum of
// the members: 13 * 256 + 20 = 3348.
static_assert(sizeof(t_SyskonMachine) == 3348 && alignof(t_SyskonMachine) == 1);
// The size check cannot notice two members of equal size changing places; the offset checks catch
// that only for the members they name. Programmdirectory and Formulardirectory, for example, could
// be swapped without an error here.
static_assert(offsetof(t_SyskonMachine, Documentdirectory) == 512 && offsetof(t_SyskonMachine, SystemDirectory) == 1024);
static_assert(offsetof(t_SyskonMachine, UserConfigDirectory) == 1536 && offsetof(t_SyskonMachine, BasisDirectory) == 2816);
static_assert(offsetof(t_SyskonMachine, LastProjekt) == 3072 && offsetof(t_SyskonMachine, StammprojektDirectory) == 3092);

// Mixes one-byte switches with two-byte numbers and strings, so many members sit at odd offsets.
// The le<> wrappers have alignment 1, which lets NavWidth1 lie at offset 27 without a gap before
// it.
struct t_SyskonUser {
    le<uint16_t> AllCAD;  // character code
    uint8_t WindowsKeys;
    // Nine bytes with its length byte: offset 3 + 9 = 12, where saveZeile begins.
    string8 Objektvorgabe;
    ByteBool saveZeile;
    ByteBool SaveDesktops;
    ByteBool savePos;
    ByteBool ButStatic;
    ByteBool ButFlat;
    ByteBool CoolBarShowText;
    ByteBool coolBarAutoArrange;
    ByteBool ListeScrollTrack;
    le<int16_t> AnzeigeWaehrung;
    uint8_t SelektionsModus;
    ByteBool HideKopf;
    ByteBool HideStatus;
    ByteBool Splitter;
    ByteBool HideNav;
    le<int16_t> NavWidth1;
    ByteBool AllwaysMaximized;
    ByteBool SaveOpenWindows;
    string255 cdrDatei;
    le<int16_t> NavWidth2;
    ByteBool LockControlAlt;
    ByteBool DblClk2Edit;
    string15 BidUserID;
    string15 BidPassword;
    ByteBool UPosFromKat;
    ByteBool ShowBmpInTree;
    uint8_t LineBreak;
    ByteBool SubMenus;
    ByteBool SaveFeldOnEscape;
    ByteBool AnfuegenNext;
    ByteBool UseDBDXml;
    ByteBool DBDXmlOnline;
    ByteBool ShowInfoStatus;
    ByteBool ShowAllTextChar;
    ByteBool NextRawOnEnter;
    // Holds the place of offsets 334 to 494, so that HiddenMenu lands at 495. A field carved out
    // of this range must shorten the array by its own size.
    uint8_t NotUsedHere[161];
    ByteBool HiddenMenu;
    ByteBool AllwaysOwnBP;
    ByteBool LVCheck4Print;
    ByteBool UseUndoRedo;
    ByteBool FixDockSize;
    ByteBool ShortContextMenu;
    ByteBool DirectEdit;
    ByteBool FractalValues;
    ByteBool NoAufmassSperre;
    uint8_t UIonEdit;
    // Fills the record from offset 505 to its full 524 bytes.
    uint8_t NotUsed[19];
};
static_assert(sizeof(t_SyskonUser) == 524 && alignof(t_SyskonUser) == 1);
static_assert(offsetof(t_SyskonUser, Objektvorgabe) == 3 && offsetof(t_SyskonUser, saveZeile) == 12);
static_assert(offsetof(t_SyskonUser, AnzeigeWaehrung) == 20 && offsetof(t_SyskonUser, NavWidth1) == 27);
static_assert(offsetof(t_SyskonUser, cdrDatei) == 31 && offsetof(t_SyskonUser, NavWidth2) == 287);
static_assert(offsetof(t_SyskonUser, BidUserID) == 291 && offsetof(t_SyskonUser, BidPassword) == 307);
static_assert(offsetof(t_SyskonUser, UPosFromKat) == 323 && offsetof(t_SyskonUser, NextRawOnEnter) == 333);
static_assert(offsetof(t_SyskonUser, HiddenMenu) == 495 && offsetof(t_SyskonUser, UIonEdit) == 504);

// The same layout rules apply here, with eight-byte doubles, short strings of several capacities
// and single bytes packed without gaps. The capacity of a string is part of the format: changing
// it moves all later members.
struct LegacyGlobalsRecord {
    ShortString<2> Version;
    string80 Absender;
    // Three entries of 11 bytes, 33 in total, so UserPasswort follows at 84 + 33 = 117. They are
    // not ShortStrings, so LegacyText does not accept them and a reader has to go through the
    // bytes itself.
    uint8_t Urtextpasswort[3][11];  // no length byte; each byte the character of that code
    ShortString<10> UserPasswort;
    le<double> Mwst;
    le<double> Baukostenindex;
    ByteBool CodeUmwandlung;
    uint8_t LoginStyle;
    string4 LandesWaeEinheit;
    string4 EuroWaeEinheit;
    uint8_t LandesWaeGenauigkeit;
    uint8_t EuroWaeGenauigkeit;
    uint8_t BasisWae;
    uint8_t AnzeigeWae;
    le<double> EuroFaktor;
    uint8_t AutoSaveIntervallLvPos;
    ByteBool AllwaysTextergaenzungBold;
    ByteBool RundenWaehrung;
    le<int32_t> IdAdrAN;  // unaligned on disk
    // Five format strings of 31 bytes each: the last, OZFormat, starts at 175 + 4 * 31 = 299 and
    // ends where LktSchrittweite begins, at 330.
    string30 VertragFormat;
    string30 RechnungFormat;
    string30 LktFormat;
    string30 BTFormat;
    string30 OZFormat;
    le<int16_t> LktSchrittweite;
    le<int16_t> BTSchrittweite;
    le<int16_t> OZSchrittweite;
    ByteBool LktAutoNum;
    ByteBool BTAutoNum;
    ByteBool OZAutoNum;
    ByteBool ShowWaeZero;
    string255 sBidHost;
    string40 sBidCompany;
    ByteBool AlleCadVariableEinsetzen;
    ByteBool bUseAliasList;
    le<int16_t> IdBasisWae;
    le<int16_t> IdAnzeigeWae;
    ByteBool RoundInput;
    ByteBool UseAnzeigeWaeGenauigkeit;
    uint8_t AnzeigeWaeGenauigkeit;
    ByteBool useKatCode;  // also useKatOZ
    // Keeps UserAdminPW at offset 648.
    uint8_t Unused647;
    ShortString<10> UserAdminPW;
    ByteBool UserSelectedProjekte;
    ByteBool DontAutoLiveUpdate;
    uint8_t UseLongKT;  // copied unchanged
    le<int16_t> DatenSprache1;
    le<int16_t> Datensprache2;
    uint8_t CADInterface;
    le<int16_t> REBVersion;
    uint8_t CadVersion;
    ByteBool goREB;
    // Covers offsets 671 to 697 and brings the record to 698 bytes.
    uint8_t Unused671[27];
};
static_assert(sizeof(LegacyGlobalsRecord) == 698 && alignof(LegacyGlobalsRecord) == 1);
static_assert(offsetof(LegacyGlobalsRecord, Absender) == 3 && offsetof(LegacyGlobalsRecord, Urtextpasswort) == 84);
static_assert(offsetof(LegacyGlobalsRecord, UserPasswort) == 117 && offsetof(LegacyGlobalsRecord, Mwst) == 128);
static_assert(offsetof(LegacyGlobalsRecord, CodeUmwandlung) == 144 && offsetof(LegacyGlobalsRecord, LandesWaeEinheit) == 146);
static_assert(offsetof(LegacyGlobalsRecord, EuroWaeEinheit) == 151 && offsetof(LegacyGlobalsRecord, EuroFaktor) == 160);
static_assert(offsetof(LegacyGlobalsRecord, IdAdrAN) == 171 && offsetof(LegacyGlobalsRecord, VertragFormat) == 175);
static_assert(offsetof(LegacyGlobalsRecord, OZFormat) == 299 && offsetof(LegacyGlobalsRecord, LktSchrittweite) == 330);
static_assert(offsetof(LegacyGlobalsRecord, LktAutoNum) == 336 && offsetof(LegacyGlobalsRecord, sBidHost) == 340);
static_assert(offsetof(LegacyGlobalsRecord, sBidCompany) == 596 && offsetof(LegacyGlobalsRecord, AlleCadVariableEinsetzen) == 637);
static_assert(offsetof(LegacyGlobalsRecord, IdBasisWae) == 639 && offsetof(LegacyGlobalsRecord, RoundInput) == 643);
static_assert(offsetof(LegacyGlobalsRecord, useKatCode) == 646 && offsetof(LegacyGlobalsRecord, UserAdminPW) == 648);
static_assert(offsetof(LegacyGlobalsRecord, UserSelectedProjekte) == 659 && offsetof(LegacyGlobalsRecord, UseLongKT) == 661);
static_assert(offsetof(LegacyGlobalsRecord, DatenSprache1) == 662 && offsetof(LegacyGlobalsRecord, CADInterface) == 666);
static_assert(offsetof(LegacyGlobalsRecord, REBVersion) == 667 && offsetof(LegacyGlobalsRecord, CadVersion) == 669);
static_assert(offsetof(LegacyGlobalsRecord, goREB) == 670);

}  // namespace kw
