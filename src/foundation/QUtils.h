// Key fields and null values: how numbers, texts and three-state booleans are written into
// the fixed-width CP1252 keys of the tables and read back, and ShowExceptionAt, the one
// place where the framework shows an exception it swallows. Stateless apart from the
// ShowExceptions switch; any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "AnsiString.h"
#include "QTypen.h"
#include "ShortString.h"

namespace kw {

// Null values of record fields and the character that fills a null field inside a key.
inline constexpr std::int32_t DK_L_NULL = 0x7FFFFFFF;
inline constexpr std::uint16_t DK_W_NULL = 0xFFFF;
inline constexpr std::int16_t DK_I_NULL = 0x7FFF;
inline constexpr std::uint8_t DK_B_NULL = 0x7F;
inline constexpr char DK_FILL_CHAR = '\x04';

// Value as a key field: at least Width digits, zero-padded, a negative value one digit
// fewer after its '-'; the null value gives Width fill characters. Longer numbers are
// written whole, never cut.
AnsiString IntToKey(std::uint16_t Width, std::int32_t Value);
AnsiString WordToKey(std::uint16_t Width, std::uint16_t Value);
AnsiString SmallIntToKey(std::uint16_t Width, std::int16_t Value);

// The number in the Len bytes of Key from the 1-based position Start (fewer at the end of
// the key): leading blanks skipped, optional sign, '$'/"0x"/"0X" for hexadecimal. Anything
// else (empty, fill characters, a trailing blank) gives the type's null value. Word and
// small integer take the low 16 bits.
std::int32_t KeyToInt(const string255& Key, std::uint16_t Len, std::uint16_t Start);
std::uint16_t KeyToWord(const string255& Key, std::uint16_t Len, std::uint16_t Start);
std::int16_t KeyToSmallInt(const string255& Key, std::uint16_t Len, std::uint16_t Start);
std::int32_t KeyToInt(const AnsiString& Key, std::uint16_t Len, std::uint16_t Start);
std::uint16_t KeyToWord(const AnsiString& Key, std::uint16_t Len, std::uint16_t Start);
std::int16_t KeyToSmallInt(const AnsiString& Key, std::uint16_t Len, std::uint16_t Start);

// A text field of Len bytes (at most 255): the Len bytes of Src from Start, trimmed of
// blanks and left-justified; Len fill characters when Src is empty or starts with the fill
// character, and (unless KeepBlank) when the field is blank.
string255 StrToKey(const string255& Src, std::uint16_t Len, std::uint16_t Start, bool KeepBlank);
string255 StrToKey(const AnsiString& Src, std::uint16_t Len, std::uint16_t Start, bool KeepBlank);

// The byte at the 1-based Pos; the fill character at 0 and beyond the end.
char KeyCharAt(const string255& Key, std::uint16_t Pos);
char KeyCharAt(const AnsiString& Key, std::uint16_t Pos);

// Writes the low Len decimal digits of Value (zero-padded) into Buf at the 1-based
// positions Start..Start+Len-1, or fill characters for the null value; no terminator. A
// range outside the Capacity bytes of Buf fails an assertion and writes nothing. A
// negative value writes the digits of its absolute value.
void PutIntDigits(std::uint16_t Len, std::int32_t Value, char* Buf, std::uint16_t Start, std::size_t Capacity);
void PutWordDigits(std::uint16_t Len, std::uint16_t Value, char* Buf, std::uint16_t Start, std::size_t Capacity);

std::uint8_t BooleanStateToByte(TBooleanState State);
TBooleanState ByteToBooleanState(std::uint8_t B);
TBooleanState TextToBooleanState(std::string_view Text);
char BooleanStateToChar(TBooleanState State);

// Whether ShowExceptionAt shows exceptions; false at load, switched on by the start-up list.
extern std::atomic<bool> ShowExceptions;

// Prefixes the message of a kw::Exception with "Where --> " (when Where is not empty) and,
// while ShowExceptions is on, shows it in the exception dialog. Neither rethrows nor frees:
// the caller continues with its default. Exceptions of other classes are shown with the
// prefixed text; their own message cannot change.
void ShowExceptionAt(std::exception& E, std::string_view Where);

void QUtils_Initialize() noexcept;
void QUtils_Finalize() noexcept;

}  // namespace kw
