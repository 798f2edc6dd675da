// The key-descriptor tables of the settings objects: one row per stored key names its section,
// key, type, field, default and flags, and the same rows drive the defaults, the text load, the
// ini write and the stream text of an object. Used by the settings objects on their thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "BuildProfile.h"
#include "KwCustomIniFile.h"
#include "c_KwIniFiles.h"
#include "QTypen.h"
#include "QUtils_Text.h"
#include "c_Configurations.h"

namespace kw {

// Entries of the per-level lists (outline levels 1 to 10).
inline constexpr size_t kConfigLevels = 10;
using TLevelBools = std::array<bool, kConfigLevels>;
using TLevelSmallInts = std::array<int16_t, kConfigLevels>;
using TLevelStrings = std::array<std::string, kConfigLevels>;

enum class TConfigKeyType : uint8_t {
    ktBool,             // "1" / "0"
    ktInteger,          // decimal
    ktSmallInt,         // decimal, low 16 bits kept
    ktByte,             // read as Integer, low 8 bits kept
    ktDouble,           // '.' decimal separator
    ktString,           // as it stands
    ktColor,            // colour name or "$" and eight hexadecimal digits
    ktTraceCategories,  // "[name,name]"
    ktChar,             // one character
    ktBoolList,         // ten entries joined by ","
    ktSmallIntList,
    ktStringList,       // ten texts joined by ",", split without normalising
    ktCustom,           // the row's own Get and Set
};

enum TConfigKeyFlag : uint32_t {
    kfNoRead = 1u << 0,             // written, never read back
    kfNoWrite = 1u << 1,            // read, never written
    kfNoStream = 1u << 2,           // left out of the stream text
    kfComputedDefault = 1u << 3,    // SetDefaults computes the default itself
    kfModuleKey = 1u << 4,          // the key is the name, "_" and the current module's number
    kfModuleSection = 1u << 5,      // the section is the name and the current module's number,
                                    // read as a section of its own
    kfNoDefault = 1u << 6,          // SetDefaults leaves the field alone
};

// A row's default: the number or the text that fits its type.
struct TConfigDefault {
    int64_t Int = 0;
    double Float = 0;
    const char* Text = "";
};
constexpr TConfigDefault DefI(int64_t v) { return TConfigDefault{v, 0, ""}; }
constexpr TConfigDefault DefD(double v) { return TConfigDefault{0, v, ""}; }
constexpr TConfigDefault DefT(const char* v) { return TConfigDefault{0, 0, v}; }
constexpr TConfigDefault DefB(bool v) { return TConfigDefault{v ? 1 : 0, 0, ""}; }

template <class C>
using TConfigMember = std::variant<std::monostate, bool C::*, int32_t C::*, int16_t C::*, uint8_t C::*, double C::*,
                                   std::string C::*, char16_t C::*, TTraceCategories C::*, TLevelBools C::*,
                                   TLevelSmallInts C::*, TLevelStrings C::*>;

template <class C>
struct TConfigKey {
    const char* Section;
    const char* Key;
    TConfigKeyType Type;
    TConfigMember<C> Member;
    TConfigDefault Default = {};
    uint32_t Flags = 0;
    // ktCustom: the stored text (nullopt: the key is deleted and left out of the stream text),
    // and taking a text read from the file (nullopt when the key is missing).
    std::optional<std::string> (*Get)(const C&) = nullptr;
    void (*Set)(C&, const std::optional<std::string>&) = nullptr;
    // A row of one build only: it exists while this switch of the profile in force equals
    // SwitchOn; without a switch it exists always. An absent row is neither read, written nor
    // streamed (its field keeps its default).
    bool BuildProfile::*Switch = nullptr;
    bool SwitchOn = true;
};

// Whether the row exists under the profile in force.
template <class C>
bool ConfigKeyInProfile(const TConfigKey<C>& k) {
    return !k.Switch || CurrentBuildProfile().*k.Switch == k.SwitchOn;
}

// The lines of a settings text with the two lookups the settings objects use.
class TConfigText {
public:
    explicit TConfigText(std::istream& Stream);

    // The value of the first line whose name (the text before the first "=") equals Key
    // ignoring case, whatever its section; the value untrimmed. nullopt when no line has it.
    std::optional<std::string> Value(std::string_view Key) const;
    // The value of Key inside the first section of that name (ignoring case); nullopt when
    // absent.
    std::optional<std::string> SectionValue(std::string_view Section, std::string_view Key) const;

private:
    // The first value of each name (folded to upper case), and the sections as read.
    std::unordered_map<std::string, std::string> FFirstValues;
    std::vector<TKwIniSection> FSections;
};

// The section and key names of a row for the current module.
std::string ConfigKeySection(const char* Section, uint32_t Flags);
std::string ConfigKeyName(const char* Key, uint32_t Flags);
// The per-level list text with a "0" in every empty field ("5,,7" -> "5,0,7").
std::string NormaliseLevelList(const std::string& Text);

namespace config_detail {

std::string IntText(int64_t v);
std::string DoubleText(double v);
std::string CharText(char16_t c);

template <class L, class Convert>
std::string JoinLevels(const L& list, Convert convert) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += convert(list[i]);
    }
    return out;
}

template <class L>
void TakeLevels(L& list, const std::string& text, bool normalise) {
    if (text.empty()) return;
    const std::string fields = normalise ? NormaliseLevelList(text) : text;
    for (size_t i = 0; i < list.size(); ++i) {
        const auto current = list[i];
        TBaseConfig::SetValue(list[i], GetToken(fields, static_cast<int32_t>(i + 1), ','), current);
    }
}

}  // namespace config_detail

// Sets every row's field to its default (rows with kfComputedDefault or kfNoDefault and custom
// rows excepted).
template <class C>
void ApplyConfigDefaults(C& c, std::span<const TConfigKey<C>> Keys) {
    for (const auto& k : Keys) {
        if (k.Flags & (kfComputedDefault | kfNoDefault)) continue;
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, std::monostate>) {
                } else {
                    auto& f = c.*member;
                    using T = std::decay_t<decltype(f)>;
                    if constexpr (std::is_same_v<T, bool>) {
                        f = k.Default.Int != 0;
                    } else if constexpr (std::is_same_v<T, double>) {
                        f = k.Default.Float;
                    } else if constexpr (std::is_same_v<T, std::string>) {
                        f = k.Default.Text;
                    } else if constexpr (std::is_same_v<T, TTraceCategories>) {
                        f = TBaseConfig::TraceCategoriesFromText(k.Default.Text);
                    } else if constexpr (std::is_same_v<T, TLevelBools>) {
                        f.fill(k.Default.Int != 0);
                    } else if constexpr (std::is_same_v<T, TLevelSmallInts>) {
                        f.fill(static_cast<int16_t>(k.Default.Int));
                    } else if constexpr (std::is_same_v<T, TLevelStrings>) {
                        f.fill(k.Default.Text);
                    } else {
                        f = static_cast<T>(k.Default.Int);
                    }
                }
            },
            k.Member);
    }
}

// The text a row is stored with; nullopt when the key is to be deleted.
template <class C>
std::optional<std::string> ConfigKeyText(const C& c, const TConfigKey<C>& k) {
    using namespace config_detail;
    if (k.Type == TConfigKeyType::ktCustom) return k.Get(c);
    return std::visit(
        [&](auto member) -> std::optional<std::string> {
            using M = decltype(member);
            if constexpr (std::is_same_v<M, std::monostate>) {
                return std::nullopt;
            } else {
                const auto& f = c.*member;
                using T = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<T, bool>) {
                    return std::string(f ? "1" : "0");
                } else if constexpr (std::is_same_v<T, double>) {
                    return DoubleText(f);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    return f;
                } else if constexpr (std::is_same_v<T, char16_t>) {
                    return CharText(f);
                } else if constexpr (std::is_same_v<T, TTraceCategories>) {
                    return TBaseConfig::TraceCategoriesToText(f);
                } else if constexpr (std::is_same_v<T, TLevelBools>) {
                    return JoinLevels(f, [](bool b) { return std::string(b ? "1" : "0"); });
                } else if constexpr (std::is_same_v<T, TLevelSmallInts>) {
                    return JoinLevels(f, [](int16_t v) { return IntText(v); });
                } else if constexpr (std::is_same_v<T, TLevelStrings>) {
                    return JoinLevels(f, [](const std::string& s) { return s; });
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    return k.Type == TConfigKeyType::ktColor ? ColorToString(f) : IntText(f);
                } else {
                    return IntText(f);
                }
            }
        },
        k.Member);
}

// Takes a text read for a row into its field, the field's current value being the default (a
// missing or empty text keeps it).
template <class C>
void TakeConfigKeyText(C& c, const TConfigKey<C>& k, const std::optional<std::string>& Text) {
    if (k.Type == TConfigKeyType::ktCustom) {
        k.Set(c, Text);
        return;
    }
    const std::string text = Text.value_or(std::string());
    std::visit(
        [&](auto member) {
            using M = decltype(member);
            if constexpr (!std::is_same_v<M, std::monostate>) {
                auto& f = c.*member;
                using T = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<T, TLevelBools> || std::is_same_v<T, TLevelSmallInts>) {
                    config_detail::TakeLevels(f, text, true);
                } else if constexpr (std::is_same_v<T, TLevelStrings>) {
                    config_detail::TakeLevels(f, text, false);
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    if (k.Type == TConfigKeyType::ktColor) {
                        TBaseConfig::SetColorValue(f, text, f);
                    } else {
                        TBaseConfig::SetValue(f, text, f);
                    }
                } else {
                    const T current = f;
                    TBaseConfig::SetValue(f, text, current);
                }
            }
        },
        k.Member);
}

// Reads every row that is read from the text (custom rows without Set are read by their
// object's own code) (flat lookup, or its own section for
// kfModuleSection rows).
template <class C>
void LoadConfigKeys(C& c, std::span<const TConfigKey<C>> Keys, const TConfigText& Text) {
    for (const auto& k : Keys) {
        if ((k.Flags & kfNoRead) || (k.Type == TConfigKeyType::ktCustom && !k.Set) || !ConfigKeyInProfile(k)) continue;
        const std::string key = ConfigKeyName(k.Key, k.Flags);
        const auto text = (k.Flags & kfModuleSection) ? Text.SectionValue(ConfigKeySection(k.Section, k.Flags), key)
                                                     : Text.Value(key);
        TakeConfigKeyText(c, k, text);
    }
}

// Writes every written row into the ini in table order (a nullopt text deletes the key).
template <class C>
void WriteConfigKeys(const C& c, std::span<const TConfigKey<C>> Keys, TCustomIniFile& Ini) {
    for (const auto& k : Keys) {
        if ((k.Flags & kfNoWrite) || !ConfigKeyInProfile(k)) continue;
        const std::string section = ConfigKeySection(k.Section, k.Flags);
        const std::string key = ConfigKeyName(k.Key, k.Flags);
        if (auto text = ConfigKeyText(c, k)) {
            Ini.WriteString(section, key, *text);
        } else {
            Ini.DeleteKey(section, key);
        }
    }
}

// The stream text: for each section of SectionOrder (or, when it is empty, each section in the
// order of its first row) a "[name]" line and its rows as "key=value"; rows with an empty
// value, kfNoWrite or kfNoStream are left out.
template <class C>
void StreamConfigKeys(const C& c, std::span<const TConfigKey<C>> Keys, std::vector<std::string> SectionOrder,
                      TStrings& Lines) {
    if (SectionOrder.empty()) {
        for (const auto& k : Keys) {
            if ((k.Flags & (kfNoWrite | kfNoStream)) || !ConfigKeyInProfile(k)) continue;
            const std::string section = ConfigKeySection(k.Section, k.Flags);
            bool seen = false;
            for (const auto& s : SectionOrder) seen = seen || s == section;
            if (!seen) SectionOrder.push_back(section);
        }
    }
    for (const auto& section : SectionOrder) {
        Lines.push_back("[" + section + "]");
        for (const auto& k : Keys) {
            if ((k.Flags & (kfNoWrite | kfNoStream)) || !ConfigKeyInProfile(k) ||
                ConfigKeySection(k.Section, k.Flags) != section)
                continue;
            const auto text = ConfigKeyText(c, k);
            if (text && !text->empty()) Lines.push_back(ConfigKeyName(k.Key, k.Flags) + "=" + *text);
        }
    }
}

// Writes the lines to the stream in the file's code page, each ended by CR LF.
void WriteConfigLines(std::ostream& Stream, const TStrings& Lines);

}  // namespace kw
