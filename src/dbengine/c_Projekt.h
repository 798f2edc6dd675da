// The exclusive-use marker of a data folder (DATA.EXC): a process that uses a folder keeps the
// empty marker open with full sharing; one that can create it with no sharing is the only user.
// Also who has the database of a folder kind open and its data states. One thread (the
// embedding program's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QTypen.h"

namespace kw {

class TStdDb;

inline constexpr char kExclusiveFileName[] = "DATA.EXC";
inline constexpr char kExistsOtherUserTag[] = "c_Projekt(1406)";

// The template databases of the folder kinds: process-wide slots, empty until the embedding
// program sets them (not owned); an empty slot means the folder kind has no database.
enum class TTemplateDataBase : uint8_t { Katalog, Objekt, StammDaten };
void SetTemplateDataBase(TTemplateDataBase AKind, TStdDb* ADataBase) noexcept;
TStdDb* TemplateDataBase(TTemplateDataBase AKind) noexcept;

class TExclusive {
public:
    // The owner is kept, not used. Not exclusive-tested yet: Exclusive() is true, no marker held.
    explicit TExclusive(void* AOwner = nullptr);
    // Ends this process's use of the marker (Close).
    ~TExclusive();
    TExclusive(const TExclusive&) = delete;
    TExclusive& operator=(const TExclusive&) = delete;

    // A fresh test on the default folder (the object folder): true when no other process held
    // the marker. The marker stays open afterwards (unless it could not be opened at all).
    bool IsExclusive();
    // Tests APath (used as given; it must end with a path delimiter), then Closes and restores
    // FilePath. True when nobody else had the folder's marker open.
    bool PathExclusiv(const std::string& APath);
    // Closes the marker and deletes it unless another process still holds it open.
    void Close();

    // Folder of the marker with trailing delimiter; empty = the default folder.
    const std::string& FilePath() const { return FFilePath; }
    void SetFilePath(const std::string& Value) { FFilePath = Value; }
    // The result of the last test.
    bool Exclusive() const { return FExclusive; }
    bool HoldsMarker() const { return FStream >= 0; }
    void* Owner() const { return FOwner; }

    // The user lines of the control file of the folder kind's database; aT unchanged when it
    // is nil or the kind ('K', 'O', 'P', 'U') has no database.
    void GetLockUser(char APathKz, std::vector<std::string>* aT);
    // True when another user than the current one is listed; false (the exception shown) when
    // the lookup raises.
    bool ExistsOtherUser(char APathKz);
    // The data states of the folder kind's database; empty without a database or shared state.
    TDataStates GetDataStates(char APathKz);
    void SetDataStates(char APathKz, TDataStates Value);

private:
    bool Test();
    std::string MarkerName();
    void CloseStream();
    // The folder kind's database with one manual reference taken (ReleaseObject it), or nil.
    static TStdDb* FolderDataBase(char APathKz);

    int32_t FStream = -1;
    std::string FStreamName;  // the marker's full name while FStream is open
    bool FExclusive = true;
    void* FOwner;
    std::string FFilePath;
};

// The unit's process-wide marker object: empty; nothing in the system fills it. The unit's
// shut-down step frees whatever it holds. Never throws.
extern TExclusive* Exclusive;
void ProjektFinalization() noexcept;

}  // namespace kw
