// The bill databases (LV, LVEX, TEXTE) and the tables of a bill in them, for the tests that
// write, kill and check whole bills across them (the kill storm's workers, the I/O-error sweep):
// each table's database, class, letter and lengths, and where a record names its bill.
// Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "GlobalDatabases.h"
#include "accounting/Tb_Vertrag.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Lv.h"
#include "bill/tb_Struktur.h"
#include "texts/tb_Dokument.h"
#include "texts/tb_Texte.h"

namespace kwtest {

enum TBillDb { kLv, kLvEx, kTexte, kBillDbCount };
inline constexpr const char* kBillDbNames[kBillDbCount] = {"LV", "LVEX", "TEXTE"};
inline constexpr kw::TGlobalDbSlot kBillSlots[kBillDbCount] = {
    kw::TGlobalDbSlot::GlobalDbLV, kw::TGlobalDbSlot::GlobalDbLvEx, kw::TGlobalDbSlot::GlobalDbTexte};
// Bytes of a record before its fields: the kernel's header, stamped at every write.
inline constexpr std::size_t kBillHeaderBytes = 48;
inline constexpr char kTextKind = '1';

// A table of the bill databases: its database, class, letter and lengths, and where a record
// names its bill.
struct TBillTable {
    TBillDb Db;
    kw::TStdTBClass Class;
    char Letter;
    std::int32_t DbRecLen;
    std::int32_t TbRecLen;
    std::int32_t (*Bill)(const std::uint8_t* aRecord);
};

// A key's bytes as hexadecimal digits ("-" for none), the form the lines between processes carry
// keys in, and back.
inline std::string Hex(const std::string& aBytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : aBytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}
inline std::string Unhex(const std::string& aHex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < aHex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(aHex.substr(i, 2), nullptr, 16));
    return bytes;
}

template <class R, class F>
inline std::int32_t FieldOf(const std::uint8_t* aRecord, F aField)
{
    R r{};
    std::memcpy(&r, aRecord, sizeof r);
    return aField(r);
}

inline const std::vector<TBillTable>& BillTables()
{
    static const std::vector<TBillTable> tables = {
        {kLv, &kw::kTTbLVClass, 'A', kw::kTbLvRecLen, kw::kTbLvRecLen,
         [](const std::uint8_t* p) { return FieldOf<kw::t_Lv_DB_VERSION_201601>(p, [](const auto& r) { return r.FId.get(); }); }},
        {kLv, &kw::kTTbStrukturClass, kw::kTbStrukturLetter, kw::kTbLvRecLen, kw::kTbStrukturRecLen,
         [](const std::uint8_t* p) { return FieldOf<kw::TStrukturRecord>(p, [](const auto& r) { return r.IdLv.get(); }); }},
        {kLv, &kw::kTTbDokumentClass, kw::kTbDokumentLetter, kw::kTbLvRecLen, kw::TTbDokument::kRecLen,
         [](const std::uint8_t* p) { return FieldOf<kw::TDokumentRecord>(p, [](const auto& r) { return r.IdBezug.get(); }); }},
        {kLvEx, &kw::kTTbAufmassHeaderClass, kw::kTbAufmassHeaderLetter, kw::kLvExDbRecLen,
         static_cast<std::int32_t>(sizeof(kw::TAufmassHeaderRecord)),
         [](const std::uint8_t* p) { return FieldOf<kw::TAufmassHeaderRecord>(p, [](const auto& r) { return r.IdLv.get(); }); }},
        {kLvEx, &kw::kTTbAufmassClass, kw::kTbAufmassLetter, kw::kLvExDbRecLen,
         static_cast<std::int32_t>(sizeof(kw::TAufmassRecord)), [](const std::uint8_t*) { return 0; }},
        {kLvEx, &kw::kTTbVertragClass, kw::kTbVertragLetter, kw::kLvExDbRecLen, kw::TTbVertrag::kRecLen,
         [](const std::uint8_t* p) { return FieldOf<kw::TVertragRecord>(p, [](const auto& r) { return r.IdLv.get(); }); }},
        {kTexte, &kw::kTTbTextHeaderClass, kw::kTbTextHeaderLetter, kw::kLvExDbRecLen,
         static_cast<std::int32_t>(sizeof(kw::TTextHeaderRecord)),
         [](const std::uint8_t* p) { return FieldOf<kw::TTextHeaderRecord>(p, [](const auto& r) { return r.IdBezug.get(); }); }},
        {kTexte, &kw::kTTbTexteClass, kw::kTbTexteLetter, kw::kLvExDbRecLen,
         static_cast<std::int32_t>(sizeof(kw::TTexteRecord)),
         [](const std::uint8_t* p) { return FieldOf<kw::TTexteRecord>(p, [](const auto& r) { return r.IdBezug.get(); }); }},
    };
    return tables;
}

inline const TBillTable& BillTable(TBillDb aDb, char aLetter)
{
    for (const TBillTable& t : BillTables())
        if (t.Db == aDb && t.Letter == aLetter) return t;
    throw std::logic_error("no bill table");
}

// The fields of a record (after the kernel's header) up to the table's length, as a number.
inline std::uint64_t BillRecordDigest(const std::uint8_t* aRecord, std::size_t aLength)
{
    std::uint64_t h = 0xcbf29ce484222325u;
    for (std::size_t i = kBillHeaderBytes; i < aLength; ++i) h = (h ^ aRecord[i]) * 0x100000001b3u;
    return h;
}

}  // namespace kwtest
