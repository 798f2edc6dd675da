// QUtils' text, number and bit services: tokens and separators, hint and menu texts, the DOS
// umlaut conversion, and number texts with a fixed '.' or converted between the thread's locale
// and German. Stateless and locale-independent (the process settings are never changed); any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AnsiString.h"
#include "KwCustomIniFile.h"
#include "ShortString.h"

namespace kw {

// Location tag of a text that StrToFloatDot cannot convert.
inline constexpr char kStrToFloatDotTag[] = "QUtils(2607)";
// The precision at which FloatToStrDot rounds first.
inline constexpr double kFloatToStrDotPrecision = 1e-13;

// Text without the blanks and control characters (bytes up to ' ') at both ends.
std::string_view Trim(std::string_view Text);

// Field N (from 1) of Text split at Sep, taken in its CP1252 form; N <= 1 gives the first field;
// fewer separators than N - 1 give "". The result is UTF-8 again.
std::string GetToken(std::string_view Text, int32_t N, char Sep);
// Left := the part before the first C, Right := the part after it; without C, Left := S and
// Right := "".
void SplitAtChar(const AnsiString& S, AnsiString& Left, AnsiString& Right, char C);
// The part before the first C, or S when C does not occur.
std::string CopyToChar(std::string_view S, char C);
// Appends the items of Text separated by Sep to List: every separator ends an item (also an
// empty one); the last item only when it is not empty. Nothing without a list.
void SplitToList(std::string_view Text, char Sep, TStrings* List);
// The part of "caption|hint" that Kind asks for: 'C'/'L' the caption, 'I'/'M' the hint (a result
// beginning with '-' becomes empty), 'l'/'m' the same with a leading '-' removed; without '|' the
// whole text (same '-' rule); 'I' also turns the first "#9" into a tab.
std::string GetHintPart(std::string_view Text, char Kind);
// Text without any '&', cut before its first tab.
std::string StripMenuText(std::string_view Text);
// Src's DOS umlauts as Windows bytes, in one pass, while the configuration's code conversion is
// on (else Src unchanged). 0xB3 after 'M'/'m' at the end or before a blank stays (cubic metre).
string255 ConvertOemUmlauts(const string255& Src);

// Who gets quotes in a comma list. Trace: an item that is empty or holds a blank, a control
// character, ',' or '"' (the method trace's lines). Ini: an item that holds a blank, a control
// character, ',' or '"'; an empty item stays empty (ten empty texts are ",,,,,,,,,").
enum class TCommaQuoting { Trace, Ini };
// The list as one line: items separated by ',', quoted items between double quotes with inner
// quotes doubled.
std::string CommaText(const std::vector<std::string>& Items, TCommaQuoting Quoting = TCommaQuoting::Trace);
// The items of a comma list, read back the same for both quotings: blanks and control
// characters between items are skipped; a quoted item runs to its closing quote ("" inside is
// one quote); an unquoted item ends at ',' or at a blank or control character; a ',' at the end
// adds an empty item. An empty text has no items.
std::vector<std::string> CommaTextItems(std::string_view Text);

// The value rounded through the embedding program's ModulRoundFloat at kFloatToStrDotPrecision
// (raises while its hook is missing), written with at most 15 significant digits and '.' as
// decimal separator, without thousands separators.
std::string FloatToStrDot(double Value);
// The number of a text with '.' (or a lone ',') as decimal separator; English thousands commas
// before the first '.' are dropped. A blank text gives 0; a text that is no number is shown
// through ShowExceptionAt with kStrToFloatDotTag and gives 0. Never raises.
double StrToFloatDot(std::string_view Text);
// Thousands and decimal separators swapped from the thread's locale to German, and back; the
// text unchanged when both locales are the same.
std::string NumberTextToGerman(std::string_view Text);
std::string LocalizeNumberText(std::string_view Text);

// Bit N (1 = lowest, 8 = highest) of B; an N outside 1 to 8 names no bit (false, B unchanged).
bool BitInByte(uint8_t B, uint8_t N);
uint8_t SetBitInByte(uint8_t B, uint8_t N);
uint8_t ClearBitInByte(uint8_t B, uint8_t N);

}  // namespace kw
