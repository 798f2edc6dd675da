// The process-wide number, date and time format settings (decimal, thousand, date and time
// separator, short date format) that formatting uses when no settings are passed, the load time
// stamp and the exception report hook. Start-up step: FormatSettingsInitialize. Any
// thread; a caller that changes an entry for one conversion must put it back itself.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "Locale.h"

namespace kw {

// The locale whose conventions the German settings follow (German, Germany).
inline constexpr LCID kGermanLcid = 1031;

// The settings installed at start-up: German for kGermanLcid, English for every other.
inline constexpr char16_t kGermanDecimalSeparator = u',';
inline constexpr char16_t kGermanThousandSeparator = u'.';
inline constexpr char16_t kGermanDateSeparator = u'.';
inline constexpr char16_t kGermanTimeSeparator = u':';
inline constexpr char kGermanShortDateFormat[] = "dd.MM.yyyy";
inline constexpr char16_t kEnglishDecimalSeparator = u'.';
inline constexpr char16_t kEnglishThousandSeparator = u',';
inline constexpr char16_t kEnglishDateSeparator = u'/';
inline constexpr char16_t kEnglishTimeSeparator = u':';
inline constexpr char kEnglishShortDateFormat[] = "M/d/yyyy";

void SetDecimalSeparator(char16_t value);
char16_t GetDecimalSeparator();
void SetThousandSeparator(char16_t value);
char16_t GetThousandSeparator();
void SetDateSeparator(char16_t value);
char16_t GetDateSeparator();
void SetTimeSeparator(char16_t value);
char16_t GetTimeSeparator();
// The format is UTF-8 text.
void SetShortDateFormat(std::string_view value);
std::string GetShortDateFormat();

// "yyyy-mm-dd_hh_nn_ss" followed by the milliseconds without leading zeros, of the local
// time of the first call; every later call returns the same text until it is cleared at
// unload (FormatSettingsFinalize).
std::string SessionTimeStamp();

// Called by the assertion handler with the category ("Assertion"), the exception and two
// further values of the caller; reports nothing.
void ExceptionReportHook(std::string_view category, const std::exception& exception, int64_t value1,
                         int64_t value2) noexcept;

// Start-up step: installs the format settings of the user's default locale and fixes the
// session time stamp.
void FormatSettingsInitialize() noexcept;
// Shut-down step: clears the session time stamp.
void FormatSettingsFinalize() noexcept;
// Tests: the English settings and no time stamp, as before start-up.
void ResetFormatSettings() noexcept;

}  // namespace kw
