/*
 * Keeps the process-wide separators and short date format, and a time stamp that stays the same
 * for the session. The setters and getters go through Store and Load, which reach one entry under
 * a mutex; the stamp has a mutex of its own. FormatSettingsInitialize picks the German or English
 * set and makes the stamp, and FormatSettingsFinalize clears the stamp.
 */
#include "FormatSettings.h"

#include <cstdio>
#include <mutex>

#include "Clock.h"

namespace kw {

namespace {

// The English defaults make the getters usable before FormatSettingsInitialize has run.
struct TFormatEntries {
    char16_t decimalSeparator = kEnglishDecimalSeparator;
    char16_t thousandSeparator = kEnglishThousandSeparator;
    char16_t dateSeparator = kEnglishDateSeparator;
    char16_t timeSeparator = kEnglishTimeSeparator;
    std::string shortDateFormat = kEnglishShortDateFormat;
};

std::mutex g_mu;
TFormatEntries& Entries()  // guarded by g_mu
{
    // Constructed on first use, so a call during another file's static initialisation finds it
    // ready.
    static TFormatEntries entries;
    return entries;
}

template <class T>
void Store(T TFormatEntries::*entry, T value)
{
    std::lock_guard lock(g_mu);
    Entries().*entry = std::move(value);
}

template <class T>
T Load(T TFormatEntries::*entry)
{
    std::lock_guard lock(g_mu);
    // Returns a copy made under the lock, so a later Store cannot change a text the caller holds.
    return Entries().*entry;
}

std::mutex g_stampMu;
std::string g_stamp;  // guarded by g_stampMu; empty until first asked for

}  // namespace

void SetDecimalSeparator(char16_t value) { Store(&TFormatEntries::decimalSeparator, value); }
char16_t GetDecimalSeparator() { return Load(&TFormatEntries::decimalSeparator); }
void SetThousandSeparator(char16_t value) { Store(&TFormatEntries::thousandSeparator, value); }
char16_t GetThousandSeparator() { return Load(&TFormatEntries::thousandSeparator); }
void SetDateSeparator(char16_t value) { Store(&TFormatEntries::dateSeparator, value); }
char16_t GetDateSeparator() { return Load(&TFormatEntries::dateSeparator); }
void SetTimeSeparator(char16_t value) { Store(&TFormatEntries::timeSeparator, value); }
char16_t GetTimeSeparator() { return Load(&TFormatEntries::timeSeparator); }
void SetShortDateFormat(std::string_view value) { Store(&TFormatEntries::shortDateFormat, std::string(value)); }
std::string GetShortDateFormat() { return Load(&TFormatEntries::shortDateFormat); }

std::string SessionTimeStamp()
{
    std::lock_guard lock(g_stampMu);
    // Test and fill happen under one lock, so threads asking at the same time get the same stamp.
    if (g_stamp.empty()) {
        const TLocalDateTime t = NowLocal();
        char buf[64];
        // The milliseconds follow the seconds without separator or padding: 9 seconds and 7 ms end
        // in "097".
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d_%02d_%02d%d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second, t.millisecond);
        g_stamp = buf;
    }
    return g_stamp;
}

void ExceptionReportHook(std::string_view, const std::exception&, int64_t, int64_t) noexcept {}

void FormatSettingsInitialize() noexcept
{
    try {
        const bool german = GetUserDefaultLCID() == kGermanLcid;
        {
            // The block ends before SessionTimeStamp is called, so this function does not hold
            // g_mu while taking g_stampMu.
            std::lock_guard lock(g_mu);
            TFormatEntries& e = Entries();
            e.decimalSeparator = german ? kGermanDecimalSeparator : kEnglishDecimalSeparator;
            e.thousandSeparator = german ? kGermanThousandSeparator : kEnglishThousandSeparator;
            e.dateSeparator = german ? kGermanDateSeparator : kEnglishDateSeparator;
            e.timeSeparator = german ? kGermanTimeSeparator : kEnglishTimeSeparator;
            e.shortDateFormat = german ? kGermanShortDateFormat : kEnglishShortDateFormat;
        }
        SessionTimeStamp();
    } catch (...) {
        // A start-up step never fails the load; the settings keep their earlier values.
    }
}

void FormatSettingsFinalize() noexcept
{
    std::lock_guard lock(g_stampMu);
    // An empty stamp counts as not made, so a later SessionTimeStamp call takes the time anew.
    g_stamp.clear();
}

void ResetFormatSettings() noexcept
{
    try {
        {
            std::lock_guard lock(g_mu);
            Entries() = TFormatEntries{};
        }
        FormatSettingsFinalize();
    } catch (...) {
    }
}

}  // namespace kw
