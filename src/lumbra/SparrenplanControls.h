// The control tables of the rafters and purlins pages: per control its id, kind, place in
// dialog units, bound value, tool tip and enabling check box, plus the order in which the
// pages are filled and stored. The tables drive fill, store, enabling, tool tips and layout.
// Read-only data, safe from any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "DachOcxTypes.h"

namespace kw::lumbra {

enum class TKwControlKind : uint8_t { CheckBox, Edit };
enum class TKwValueSource : uint8_t { Details, Construction, Dimensions, ValueA, ValueB };

// A record field (source and byte offset) or one of the two single values (offset 0).
struct TKwValueRef {
    TKwValueSource source;
    std::size_t offset;
};

struct TKwControlDef {
    int id;
    TKwControlKind kind;
    int x;  // dialog units
    int y;
    TKwValueRef value;
    int toolTipId;  // string id; 0 for none
    int enabledBy;  // check box id; 0 for always enabled
    std::string_view text = {};
};

struct TKwDuRect {
    int x, y, width, height;
};

struct TKwPageDef {
    int index;  // place in the sheet
    std::string_view caption;
    int templateId;
    int widthDu;
    int heightDu;
    int drawingId;  // the control that shows the drawing
    int bitmapId;
    std::span<const TKwControlDef> controls;
    std::span<const int> storeOrder;  // every control once: check boxes, then edits
};

inline constexpr int kKwEditWidthDu = 33;
inline constexpr int kKwEditHeightDu = 12;
inline constexpr int kKwCheckSizeDu = 8;
inline constexpr TKwDuRect kKwDrawingRectDu{7, 7, 288, 167};
// Pixel size of both drawings.
inline constexpr int kKwDrawingWidth = 576;
inline constexpr int kKwDrawingHeight = 334;
// The sheet's Apply button, hidden at set-up.
inline constexpr int ID_APPLY_NOW = 0x3021;

namespace detail {
constexpr TKwValueRef D(std::size_t offset) { return {TKwValueSource::Details, offset}; }
constexpr TKwValueRef K(std::size_t offset) { return {TKwValueSource::Construction, offset}; }
constexpr TKwValueRef A(std::size_t offset) { return {TKwValueSource::Dimensions, offset}; }
constexpr TKwValueRef kValueA{TKwValueSource::ValueA, 0};
constexpr TKwValueRef kValueB{TKwValueSource::ValueB, 0};
constexpr auto Box = TKwControlKind::CheckBox;
constexpr auto Edit = TKwControlKind::Edit;
}  // namespace detail

inline constexpr std::array<TKwControlDef, 12> kKwSparrenControls{{
    {1027, detail::Box, 115, 7, detail::K(offsetof(DACHOCX_HOLZKONSTRUKTION, bMitSparren)), 0, 0},
    {1023, detail::Edit, 127, 7, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dSparrenBreite)), 2, 1027},
    {1024, detail::Edit, 127, 21, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dSparrenDicke)), 3, 1027},
    {1029, detail::Box, 54, 142, detail::K(offsetof(DACHOCX_HOLZKONSTRUKTION, bMitGratsparren)), 0, 0},
    {1030, detail::Edit, 66, 142, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dGratsparrenBreite)), 4, 1029},
    {1031, detail::Edit, 66, 156, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dGratsparrenDicke)), 5, 1029},
    {1025, detail::Box, 159, 142, detail::D(offsetof(DACHOCX_DETAILS, bMitTraufDetail)), 0, 0, ","},
    {1026, detail::Edit, 171, 142, detail::D(offsetof(DACHOCX_DETAILS, dSparrenKopfLaenge)), 6, 1025},
    {1028, detail::Edit, 171, 156, detail::D(offsetof(DACHOCX_DETAILS, dSparrenKopfTiefe)), 7, 1025},
    {1033, detail::Edit, 230, 7, detail::K(offsetof(DACHOCX_HOLZKONSTRUKTION, dMaxSparrenAbstand)), 8, 0},
    {1034, detail::Edit, 266, 15, detail::K(offsetof(DACHOCX_HOLZKONSTRUKTION, dAbstandOrtgangSparren)), 9, 0},
    {1032, detail::Edit, 245, 68, detail::kValueB, 10, 0},
}};

inline constexpr std::array<int, 12> kKwSparrenStoreOrder{1029, 1027, 1025, 1032, 1034, 1030,
                                                          1031, 1033, 1023, 1024, 1026, 1028};

inline constexpr std::array<TKwControlDef, 15> kKwPfettenControls{{
    {1035, detail::Box, 50, 24, detail::K(offsetof(DACHOCX_HOLZKONSTRUKTION, bMitFirstpfetten)), 0, 0},
    {1039, detail::Edit, 59, 24, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dFirstpfettenBreite)), 15, 1035},
    {1040, detail::Edit, 59, 38, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dFirstpfettenDicke)), 16, 1035},
    {1036, detail::Box, 30, 72, detail::K(offsetof(DACHOCX_HOLZKONSTRUKTION, bMitMittelpfetten)), 0, 0},
    {1042, detail::Edit, 39, 72, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dMittelpfettenBreite)), 13, 1036},
    {1041, detail::Edit, 39, 86, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dMittelpfettenDicke)), 14, 1036},
    {1037, detail::Box, 10, 121, detail::K(offsetof(DACHOCX_HOLZKONSTRUKTION, bMitFusspfetten)), 0, 0},
    {1043, detail::Edit, 19, 121, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dFusspfettenBreite)), 11, 1037},
    {1044, detail::Edit, 19, 135, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dFusspfettenDicke)), 12, 1037},
    {1045, detail::Edit, 174, 156, detail::kValueA, 19, 0},
    {1046, detail::Edit, 220, 73, detail::K(offsetof(DACHOCX_HOLZKONSTRUKTION, dHoeheUKMittelpfetten)), 17, 0},
    {1049, detail::Edit, 261, 73, detail::K(offsetof(DACHOCX_HOLZKONSTRUKTION, dHoeheOKKehlbalken)), 18, 0},
    {1038, detail::Box, 252, 115, detail::K(offsetof(DACHOCX_HOLZKONSTRUKTION, bMitKehlbalken)), 0, 0},
    {1047, detail::Edit, 261, 115, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dKehlbalkenBreite)), 20, 1038},
    {1048, detail::Edit, 261, 129, detail::A(offsetof(DACHOCX_HOLZABMESSUNGEN, dKehlbalkenDicke)), 21, 1038},
}};

inline constexpr std::array<int, 15> kKwPfettenStoreOrder{1035, 1037, 1038, 1036, 1045, 1039, 1040, 1043,
                                                          1044, 1049, 1046, 1047, 1048, 1042, 1041};

// True when order names every control of the table exactly once, check boxes first.
template <std::size_t N>
constexpr bool IsStoreOrderOf(const std::array<TKwControlDef, N>& controls, const std::array<int, N>& order)
{
    std::array<int, N> ids{};
    std::array<int, N> sorted = order;
    for (std::size_t i = 0; i < N; ++i)
        ids[i] = controls[i].id;
    std::sort(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    if (ids != sorted)
        return false;
    bool editSeen = false;
    for (int id : order)
        for (const auto& c : controls)
            if (c.id == id) {
                if (c.kind == TKwControlKind::Edit)
                    editSeen = true;
                else if (editSeen)
                    return false;
            }
    return true;
}
static_assert(IsStoreOrderOf(kKwSparrenControls, kKwSparrenStoreOrder));
static_assert(IsStoreOrderOf(kKwPfettenControls, kKwPfettenStoreOrder));

inline constexpr TKwPageDef kKwSparrenPage{0,    "Rafters", 108, 302, 180, 1000, 106,
                                           kKwSparrenControls, kKwSparrenStoreOrder};
inline constexpr TKwPageDef kKwPfettenPage{1,    "Purlins", 109, 302, 182, 1022, 109,
                                           kKwPfettenControls, kKwPfettenStoreOrder};

// The control of the table with this id; nullptr when the page has none.
const TKwControlDef* FindControl(const TKwPageDef& page, int id) noexcept;
// Position of the control in the page's table; -1 when absent.
int ControlIndex(const TKwPageDef& page, int id) noexcept;

// The host's records and values that one sheet edits in place.
struct TKwSparrenplanData {
    DACHOCX_DETAILS* details = nullptr;
    DACHOCX_HOLZKONSTRUKTION* construction = nullptr;
    DACHOCX_HOLZABMESSUNGEN* dimensions = nullptr;
    double* valueA = nullptr;
    double* valueB = nullptr;
};

// Reads and writes a bound value in the host's memory. Require every address of data set.
double ReadDouble(const TKwSparrenplanData& data, TKwValueRef ref) noexcept;
void WriteDouble(const TKwSparrenplanData& data, TKwValueRef ref, double value) noexcept;
int32_t ReadInt32(const TKwSparrenplanData& data, TKwValueRef ref) noexcept;
void WriteInt32(const TKwSparrenplanData& data, TKwValueRef ref, int32_t value) noexcept;

}  // namespace kw::lumbra
