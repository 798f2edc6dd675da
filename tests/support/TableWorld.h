// The multi-database world of the delete-cascade tests: a temporary installation with the
// reference embedding, one folder per place (working, catalogue, master data, central), every
// database kind the cascades reach opened through the real engine and linked to its process-wide
// slot, a seeder of owner records with one child in every child table, a snapshot of every key
// per (database, table letter), and a recorder of the delete notices the databases send before
// each delete. Tables built later add rows to the tables of TableWorld.cpp (databases, families),
// never a second fixture. One test thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "GlobalDatabases.h"
#include "QTypen.h"
#include "ReferenceEmbedding.h"
#include "ShortString.h"
#include "StdTbServices.h"
#include "TempInstallation.h"
#include "UiRecorder.h"

namespace kwtest {

enum class TWorldPlace { Working, Catalogue, MasterData, Central };

// One database of the world: the slot it is linked to, its place and its file name.
struct TWorldDatabase {
    kw::TGlobalDbSlot Slot;
    TWorldPlace Place;
    const char* FileName;
};
// Every database the world opens, in opening order.
extern const std::vector<TWorldDatabase> kWorldDatabases;

// One record the seeder writes for an owner: the table (class, letter, record length) in the
// database of Slot, and the fields it gets over an initialised record (InitRec): Fill writes the
// owner's id (and whatever makes the record the owner's) into the record bytes.
struct TWorldRow {
    const char* Name;
    kw::TGlobalDbSlot Slot;
    kw::TStdTBClass Class;
    char Letter;
    std::int32_t TbRecLen;
    void (*Fill)(std::uint8_t* aRecord, std::int32_t aOwnerId);
};

// An owner table with its children: Rows[0] is the owner, the others one child per child table
// of the owner's cascade. Each issue that builds a child table adds its row to the family.
struct TWorldFamily {
    const char* Name;
    std::vector<TWorldRow> Rows;
};

// A stored record as the world sees it: its database, its table letter and its index-'1' key.
struct TWorldKey {
    kw::TGlobalDbSlot Slot;
    char Letter;
    std::string Key;
    friend auto operator<=>(const TWorldKey&, const TWorldKey&) = default;
};
// A world key as test failures show it: slot name, letter, key (fill characters as '~').
void PrintTo(const TWorldKey& aKey, std::ostream* aOut);

// A delete notice of a database: the kind and table letter, the index and the key.
struct TWorldDelete {
    char Kind;
    char Letter;
    char Index;
    std::string Key;
    friend bool operator==(const TWorldDelete&, const TWorldDelete&) = default;
};

// The index-'1' keys of every table of every open database, per (slot, letter).
using TWorldSnapshot = std::map<std::pair<kw::TGlobalDbSlot, char>, std::vector<std::string>>;

class TTableWorld {
public:
    // Installs the embedding, makes the place folders and opens kWorldDatabases; a database
    // that cannot be opened fails the test that made the world.
    TTableWorld();
    ~TTableWorld();
    TTableWorld(const TTableWorld&) = delete;
    TTableWorld& operator=(const TTableWorld&) = delete;

    TempInstallation& Installation() { return install_; }
    kw::TReferenceEmbedding& Embedding() { return install_.Embedding(); }
    UiRecorder& Ui() { return ui_; }
    // The folder of a place, with a trailing '/'.
    std::string Folder(TWorldPlace aPlace) const;
    kw::IStdDB* Db(kw::TGlobalDbSlot aSlot) const;
    // The kind letter of the slot's database.
    char Kind(kw::TGlobalDbSlot aSlot) const;

    // Registers a table of a test on top of the library's rows; the snapshot walks it too.
    void Register(const kw::TReferenceTableEntry& aEntry);

    // Writes one record of the row for the owner (InitRec, Fill, insert under its own key);
    // the key written, "" when the insert failed.
    std::string Write(const TWorldRow& aRow, std::int32_t aOwnerId);
    // Writes every row of the family for the owner, in row order; the keys written.
    std::vector<TWorldKey> Seed(const TWorldFamily& aFamily, std::int32_t aOwnerId);

    // Every index-'1' key of every registered table in every open database.
    TWorldSnapshot Snapshot();
    // aBefore without aGone: what a cascade that deleted exactly aGone leaves.
    static TWorldSnapshot Without(TWorldSnapshot aBefore, const std::vector<TWorldKey>& aGone);

    // The delete notices since the world was made or last cleared, in order.
    const std::vector<TWorldDelete>& Deletes() const { return deletes_; }
    void ClearDeletes()
    {
        deletes_.clear();
        deletePaths_.clear();
    }
    // The notices as world keys (the slot found by the notice's data path and kind).
    std::vector<TWorldKey> DeletedKeys() const;

private:
    std::vector<kw::TReferenceTableEntry> Rows() const;

    TempInstallation install_;
    UiRecorder ui_;
    std::vector<kw::TReferenceTableEntry> extraRows_;
    std::vector<TWorldDelete> deletes_;
    std::vector<std::pair<std::string, kw::TGlobalDbSlot>> paths_;  // (folder + kind, slot)
    std::vector<std::string> deletePaths_;
};

// The record length of a database kind's records (the embedding's kind table).
std::int32_t WorldKindRecordLength(char aKind);

}  // namespace kwtest
