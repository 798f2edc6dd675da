// The process-wide settings of the rafter-plan sheets and the conversions through the host.
#include "LumbraSettings.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace kw::lumbra {

namespace {

// Holds the one set of unit scales and host callbacks, and turns numbers into text and back
// through them. InitSparrenplan fills it, and a later call replaces it for the conversions that
// follow. FormatValue and ParseValue call their callbacks without a null test, so SparrenplanReady
// must have returned true first; NotifyHost tests its own.
TKwSparrenplanSettings g_settings;

// Copies text into a zero-terminated buffer of kKwTextBufferSize bytes, cut to fit.
void CopyToBuffer(std::array<char, kKwTextBufferSize>& buffer, const char* text, std::size_t length)
{
    const std::size_t n = length < kKwTextBufferSize - 1 ? length : kKwTextBufferSize - 1;
    std::memcpy(buffer.data(), text, n);
    buffer[n] = '\0';
}

}  // namespace

const TKwSparrenplanSettings& SparrenplanSettings() noexcept
{
    return g_settings;
}

double InitSparrenplan(double unitFactor, int16_t unitKind, TKwSparrenplanFormatProc formatFn,
                       TKwSparrenplanParseProc parseFn, TKwSparrenplanNotifyProc notifyFn) noexcept
{
    g_settings.UnitKind = unitKind;
    g_settings.FormatCallback = formatFn;
    g_settings.ParseCallback = parseFn;
    g_settings.NotifyCallback = notifyFn;
    // The two scales are reciprocal, so a value survives the round trip. With unitFactor 10 they
    // are 100 and 0.01: a stored 2.5 is shown as 250 and parsed back to 2.5.
    g_settings.DisplayScale = 1000.0 / unitFactor;
    g_settings.ParseScale = unitFactor / 1000.0;
    return unitFactor / 1000.0;
}

bool SparrenplanReady() noexcept
{
    return g_settings.FormatCallback && g_settings.ParseCallback && g_settings.NotifyCallback;
}

void ResetSparrenplanSettings() noexcept
{
    g_settings = TKwSparrenplanSettings{};
}

AnsiString FormatValue(double value)
{
    const char* hostText = nullptr;
    g_settings.FormatCallback(g_settings.DisplayScale * value, &hostText);
    if (!hostText)
        return AnsiString();
    std::array<char, kKwTextBufferSize> buffer{};
    CopyToBuffer(buffer, hostText, std::strlen(hostText));
    return AnsiString(buffer.data());
}

bool ParseValue(const AnsiString& text, double& value)
{
    // The points are counted on the text as the edit holds it, before the host sees it.
    const std::size_t first = text.bytes().find('.');
    const std::size_t last = text.bytes().rfind('.');
    std::array<char, kKwTextBufferSize> buffer{};
    CopyToBuffer(buffer, text.data(), text.size());
    char* textRef = buffer.data();
    // NaN marks that the host wrote nothing; zero would not do, as it is a valid entry.
    double parsed = std::numeric_limits<double>::quiet_NaN();
    g_settings.ParseCallback(&textRef, &parsed);
    if (std::isnan(parsed))
        return false;
    // first equals last when the text has one point, and also when it has none, since both are
    // then npos. For unit kind 9 and ParseScale 1, "250" parsed as 250 gives 2.5, while a text
    // with two points keeps divisor 1.
    const double divisor = (g_settings.UnitKind == kKwUnitKindHundredths && first == last) ? 100.0 : 1.0;
    value = g_settings.ParseScale * parsed / divisor;
    return true;
}

void NotifyHost(uintptr_t window)
{
    if (g_settings.NotifyCallback)
        g_settings.NotifyCallback(window);
}

}  // namespace kw::lumbra
