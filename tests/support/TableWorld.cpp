/*
 * Opens the listed databases in one folder per place, writes records into them through their table
 * classes and reads the stored keys back. A delete can be judged from two sides: by comparing a
 * Snapshot taken after it with Without applied to the one taken before, and by the recorded delete
 * notices. The handler set in the constructor fills deletes_ and deletePaths_ in step, and
 * DeletedKeys joins both with paths_, so paths must be built the same way in all of them.
 */
#include "TableWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "DefaultKindRegistrations.h"
#include "QUtils.h"
#include "c_AvaDBType.h"
#include "c_StdDBProvider.h"
#include "c_StdTbCore.h"
#include "c_undo.h"
#include "std_db.h"
#include "std_tb.h"

namespace kwtest {

using kw::TGlobalDbSlot;

// The databases the cascades reach. A table of a kind not listed here adds its database.
const std::vector<TWorldDatabase> kWorldDatabases = {
    {TGlobalDbSlot::GlobalDbLV, TWorldPlace::Working, "LV"},
    {TGlobalDbSlot::GlobalDbLvEx, TWorldPlace::Working, "LVEX"},
    {TGlobalDbSlot::GlobalDbTexte, TWorldPlace::Working, "TEXTE"},
    {TGlobalDbSlot::GlobalDbTovan, TWorldPlace::Working, "TOVAN"},
    {TGlobalDbSlot::GlobalDbAnsatz, TWorldPlace::Working, "ANSATZ"},
    {TGlobalDbSlot::GlobalDbTexteKat, TWorldPlace::Catalogue, "TEXTE"},
    {TGlobalDbSlot::GlobalDbTovanKat, TWorldPlace::Catalogue, "TOVAN"},
    {TGlobalDbSlot::GlobalDbAnsatzKat, TWorldPlace::Catalogue, "ANSATZ"},
    {TGlobalDbSlot::GlobalDbStamm, TWorldPlace::MasterData, "STAMM"},
    {TGlobalDbSlot::GlobalDbTexteStamm, TWorldPlace::MasterData, "TEXTE"},
    {TGlobalDbSlot::GlobalDbQProjekt, TWorldPlace::Central, "QPROJEKT"},
    {TGlobalDbSlot::GlobalDbContro, TWorldPlace::Central, "CONTRO"},
    {TGlobalDbSlot::GlobalDbKat, TWorldPlace::Working, "KAT"},
    {TGlobalDbSlot::GlobalDbKatalog, TWorldPlace::Catalogue, "KAT"},
    {TGlobalDbSlot::GlobalDbQOffice, TWorldPlace::Central, "QOFFICE"},
    {TGlobalDbSlot::GlobalDbKR, TWorldPlace::MasterData, "KR"},
};

namespace {

// The trailing '/' is needed because the constructor appends the kind letter directly to the
// folder. The folders also keep files of one name apart: "TEXTE" is opened under working,
// catalogue and masterdata.
const char* PlaceFolder(TWorldPlace aPlace)
{
    switch (aPlace) {
    case TWorldPlace::Working: return "working/";
    case TWorldPlace::Catalogue: return "catalogue/";
    case TWorldPlace::MasterData: return "masterdata/";
    case TWorldPlace::Central: return "central/";
    }
    return "other/";
}

constexpr std::uint32_t kDataChangeMessage = 3060;

}  // namespace

void PrintTo(const TWorldKey& aKey, std::ostream* aOut)
{
    std::string key = aKey.Key;
    std::replace(key.begin(), key.end(), static_cast<char>(kw::DK_FILL_CHAR), '~');
    *aOut << kw::kGlobalDbSlots[static_cast<std::size_t>(aKey.Slot)].Name << ' ' << aKey.Letter << " \"" << key << '"';
}

// The first line with the kind wins; a kind that has no line gets the embedding's default length.
std::int32_t WorldKindRecordLength(char aKind)
{
    for (const kw::TEmbKindRecordLength& line : kw::kEmbKindRecordLengths)
        if (line.Kind == aKind) return line.RecordLength;
    return kw::kEmbDefaultRecordLength;
}

TTableWorld::TTableWorld()
{
    kw::StdDBProviderInitialization();
    for (const TWorldDatabase& d : kWorldDatabases) {
        const std::string folder = Folder(d.Place);
        std::filesystem::create_directories(folder);
        kw::TStdDb* db = Embedding().OpenGlobalDb(d.Slot, folder, d.FileName);
        // A failed open is reported without stopping, since fatal gtest assertions cannot be used
        // in a constructor. The other databases are still opened, and the failed one gets no entry
        // in paths_.
        EXPECT_NE(db, nullptr) << "the world cannot open " << kw::kGlobalDbSlots[static_cast<std::size_t>(d.Slot)].Name;
        if (db) paths_.emplace_back(folder + Kind(d.Slot), d.Slot);
    }
    // The message carries a pointer to the notice in lParam, so its fields are copied into the
    // world's own lists here. One element goes into each list per notice; DeletedKeys relies on
    // equal indexes.
    ui_.OnSentMessage([this](std::uint32_t message, intptr_t, intptr_t lParam) {
        if (message != kDataChangeMessage || lParam == 0) return;
        const auto& notice = *reinterpret_cast<const kw::TNotifyDataChangeRecord*>(lParam);
        if (notice.Typ != kw::TNotifyDataChangeTyp::ctDeleteRec) return;
        deletes_.push_back({notice.DBKz, notice.TBKz, notice.Index, notice.Key});
        deletePaths_.push_back(notice.DataPath);
    });
}

// The finalizers run in the destructor body, while the installation and the recorder still exist;
// members are destroyed only afterwards.
TTableWorld::~TTableWorld()
{
    kw::StdDBProviderFinalization();
    kw::StdDbFinalization();
    kw::UndoFinalization();
}

std::string TTableWorld::Folder(TWorldPlace aPlace) const
{
    return install_.Root().path().string() + "/" + PlaceFolder(aPlace);
}

kw::IStdDB* TTableWorld::Db(TGlobalDbSlot aSlot) const { return kw::GlobalDb(aSlot); }

// The slot's enum value is used as an index, so kGlobalDbSlots has to stay in the order of the
// enum.
char TTableWorld::Kind(TGlobalDbSlot aSlot) const
{
    return kw::AvaDBFileTypInfo(kw::kGlobalDbSlots[static_cast<std::size_t>(aSlot)].Kind).Key;
}

void TTableWorld::Register(const kw::TReferenceTableEntry& aEntry)
{
    Embedding().Tables().Register(aEntry);
    extraRows_.push_back(aEntry);
}

std::vector<kw::TReferenceTableEntry> TTableWorld::Rows() const
{
    std::vector<kw::TReferenceTableEntry> rows = kw::ReferenceTableRows();
    rows.insert(rows.end(), extraRows_.begin(), extraRows_.end());
    return rows;
}

// The result is also "" when the database is not open, the row has no class that can create a
// table, or the table has no core.
std::string TTableWorld::Write(const TWorldRow& aRow, std::int32_t aOwnerId)
{
    kw::IStdDB* db = Db(aRow.Slot);
    if (!db || !aRow.Class || !aRow.Class->Create) return {};
    kw::TOwnedTable table(aRow.Class->Create(db, aRow.Letter, WorldKindRecordLength(Kind(aRow.Slot)), aRow.TbRecLen));
    kw::TStdTbCore* core = kw::StdTbCoreOf(table.get());
    if (!core) return {};
    // The larger of the two lengths is taken, so that neither InitRec nor a Fill working on the
    // row's record struct is limited to the shorter one.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(std::max(core->TbRecLen(), aRow.TbRecLen)), 0);
    core->InitRec(record.data());
    if (aRow.Fill) aRow.Fill(record.data(), aOwnerId);
    const char fromRecord = static_cast<char>('1' | kw::kStdTbFromRecord);
    const kw::string255 key = core->UpDateRec(record.data(), fromRecord, {});
    if (core->LastError() != 0) return {};
    return std::string(key.bytes());
}

std::vector<TWorldKey> TTableWorld::Seed(const TWorldFamily& aFamily, std::int32_t aOwnerId)
{
    std::vector<TWorldKey> written;
    for (const TWorldRow& row : aFamily.Rows) {
        const std::string key = Write(row, aOwnerId);
        EXPECT_FALSE(key.empty()) << aFamily.Name << ": the seeder cannot write " << row.Name;
        // A failed row is added too, with an empty key, so that the result keeps the same indexes
        // as aFamily.Rows.
        written.push_back({row.Slot, row.Letter, key});
    }
    return written;
}

TWorldSnapshot TTableWorld::Snapshot()
{
    TWorldSnapshot snapshot;
    const std::vector<kw::TReferenceTableEntry> rows = Rows();
    for (const TWorldDatabase& d : kWorldDatabases) {
        kw::IStdDB* db = Db(d.Slot);
        if (!db) continue;
        const char kind = Kind(d.Slot);
        for (const kw::TReferenceTableEntry& row : rows) {
            if (row.DbKind != kind || !row.TableClass || !row.TableClass->Create) continue;
            kw::TOwnedTable table(
                row.TableClass->Create(db, row.TableLetter, WorldKindRecordLength(kind), row.RecordLength));
            kw::TStdTbCore* core = kw::StdTbCoreOf(table.get());
            if (!core) continue;
            // The entry is made before the walk, so a table without records appears with an empty
            // list. That matches Without, which empties a list but keeps its entry when the last
            // key is removed.
            std::vector<std::string>& keys = snapshot[{d.Slot, row.TableLetter}];
            const kw::string255 all{};
            for (kw::string255 key = core->GetFirstKey(nullptr, '1', '1', all, false); !key.empty();
                 key = core->GetNextKey(nullptr, '1', '1', all, false))
                keys.emplace_back(key.bytes());
        }
    }
    return snapshot;
}

// Works on its own copy of the snapshot and removes one occurrence per gone key. A key that is not
// found changes no list.
TWorldSnapshot TTableWorld::Without(TWorldSnapshot aBefore, const std::vector<TWorldKey>& aGone)
{
    for (const TWorldKey& gone : aGone) {
        std::vector<std::string>& keys = aBefore[{gone.Slot, gone.Letter}];
        const auto it = std::find(keys.begin(), keys.end(), gone.Key);
        if (it != keys.end()) keys.erase(it);
    }
    return aBefore;
}

std::vector<TWorldKey> TTableWorld::DeletedKeys() const
{
    std::vector<TWorldKey> keys;
    for (std::size_t i = 0; i < deletes_.size(); ++i) {
        const std::string where = deletePaths_[i] + deletes_[i].Kind;
        // This slot is not in kWorldDatabases, so it marks a notice whose path and kind match no
        // opened database.
        TGlobalDbSlot slot = TGlobalDbSlot::GlobalDbCtlgMapping;
        for (const auto& [path, s] : paths_)
            if (path == where) slot = s;
        keys.push_back({slot, deletes_[i].Letter, deletes_[i].Key});
    }
    return keys;
}

}  // namespace kwtest
