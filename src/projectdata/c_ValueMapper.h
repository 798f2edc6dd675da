// A project's value mapper: it translates the internal catalogue columns and unit-price
// component indexes of a bill into the codes of an exchange and back, through a catalogue
// mapping and a unit-price-component mapping bound to the project folder. The mappings answer
// from entry lists that the loaders of this system leave empty; the catalogue-definition lookup
// reads the folder's catalogue-mapping table, the label lookup a fixed table. The project makes
// its value mapper on the first read (the factory this unit's start-up installs). One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Interfaces.h"
#include "QTypen.h"
#include "QUtils.h"
#include "c_ObjectData.h"
#include "core/c_StdTbWrapperImpl.h"
#include "gaeb/c_GaebXmlToolbox.h"

namespace kw {

class TValueMapper;

// The table letter of the catalogue mapping in its database.
inline constexpr char kCtlgMappingLetter = 'I';

// A catalogue entry of a mapping.
struct ICtlgMapItem : IInterface {
    static constexpr GUID iid = MakeGuid("{4984F68F-5564-4DA8-8E1D-E1F0AB50858B}");
    virtual std::string Caption() = 0;                 // 3
    virtual std::string Description() = 0;             // 4: not read by the mappings
    virtual TExtCtlgType ExtType() = 0;                // 5
    virtual TIntCtlgColumnType IntType() = 0;          // 6

protected:
    ~ICtlgMapItem() = default;
};

// A unit-price-component entry of a mapping.
struct IUpCompMapItem : IInterface {
    static constexpr GUID iid = MakeGuid("{97E998D7-C561-4C4D-B58C-C45681E4570E}");
    virtual std::string Caption() = 0;                 // 3
    virtual std::int32_t ExtIndex() = 0;               // 4
    virtual std::int32_t IntIndex() = 0;               // 5

protected:
    ~IUpCompMapItem() = default;
};

// The entries of a mapping (any interface; a lookup skips those without its entry interface).
using TMapEntries = std::vector<ComPtr<IInterface>>;

// What the mappings share: the folder, the entry list loaded on the first lookup and the table
// wrapper made on the first GetTable.
class TCommonMapping {
public:
    explicit TCommonMapping(TValueMapper* AOwner) : FOwner(AOwner) {}
    virtual ~TCommonMapping() = default;
    TCommonMapping(const TCommonMapping&) = delete;
    TCommonMapping& operator=(const TCommonMapping&) = delete;

    // The mapping's table. An empty Path fails the assertion "path not assigned" and gives nil
    // (no table is opened in the working folder). Otherwise made on the first call; the wrapper
    // raises EStdTbWrapper from its calls when the table cannot be had.
    virtual ComPtr<IStdTbWrapper> GetTable() = 0;
    // Fills the entry list; whether it holds entries.
    virtual bool LoadMaps() = 0;

    const std::string& Path() const { return FPath; }
    // A different folder (SamePath: exact bytes, either delimiter, a trailing one ignored) is
    // stored and Resets; the same one changes nothing.
    void SetPath(const std::string& Value);
    // Drops the table wrapper and the entry list; the next lookup loads again.
    void Reset();
    // The entry list, made empty and filled by LoadMaps (whose answer is not used) when there is
    // none.
    TMapEntries& GetMaps();
    TValueMapper* Owner() const { return FOwner; }
    // Whether a wrapper or an entry list is held now (tests).
    bool HasTable() const { return static_cast<bool>(FTable); }
    bool HasMaps() const { return static_cast<bool>(FMaps); }

protected:
    // The entries as they stand (LoadMaps fills them).
    TMapEntries& Entries() { return *FMaps; }
    // Drops the entry list only.
    void ReleaseMaps() { FMaps.reset(); }
    // The wrapper of ALetter in the folder's database of the kind of ATemplate, made once.
    ComPtr<IStdTbWrapper> TableOf(TStdDb* ATemplate, char ALetter);

private:
    std::string FPath;
    std::unique_ptr<TMapEntries> FMaps;
    TValueMapper* FOwner;
    ComPtr<IStdTbWrapper> FTable;
};

// The internal catalogue columns against the external catalogue kinds, and the catalogue
// definition of a column. Its table: letter 'I' in the folder's database of the kind of
// GlobalDbCtlgMapping; byte 56 of a record is the column, the Integer at 57 the definition id.
class TCtlgMapping : public TCommonMapping {
public:
    using TCommonMapping::TCommonMapping;

    ComPtr<IStdTbWrapper> GetTable() override;
    // Clears the list: nothing is loaded.
    bool LoadMaps() override;

    // The definition of the column's mapping record (found on index '3' from the column) by
    // GetCtlgDefinitionData. False, Data untouched, without a mapping record (no lookup then),
    // without its definition or with an empty Path. EStdTbWrapper propagates.
    bool GetCtlgDefinitionData(TIntCtlgColumnType ACtlgColumn, TCtlgDefinitionData& Data);

    // Entry lookups; without a matching entry: ectUnused, ictUnused, 0, "".
    TExtCtlgType GetExtCtlgForIntCtlg(TIntCtlgColumnType AIntType);
    // A caption is compared (exactly) only when one is given.
    TIntCtlgColumnType GetIntCtlgForExtCtlg(TExtCtlgType AExtType, std::string_view AExtCaption);
    // Compares the low byte of AExtCtlgType.
    std::int32_t GetMappedIntCtlgType(std::int32_t AExtCtlgType);
    std::string GetCtlgCaption(TIntCtlgColumnType ACtlgColumn);
};

// The unit-price components of one bill in one language. Its table: the one-line texts ('I') of
// the folder's texts database (kind of GlobalDbTexte).
class TUpCompMapping : public TCommonMapping {
public:
    using TCommonMapping::TCommonMapping;

    ComPtr<IStdTbWrapper> GetTable() override;
    bool LoadMaps() override;

    std::int32_t LvId() const { return FLvId; }
    std::int32_t Language() const { return FLanguage; }
    // A different value is stored and drops the entry list (the wrapper stays).
    void SetLvId(std::int32_t Value);
    void SetLanguage(std::int32_t Value);

    // Entry lookups; without a matching entry: "", AIndex, AIndex.
    std::string GetCaptionForIntIndex(std::int32_t AIndex);
    std::int32_t GetExtIndexForIntIndex(std::int32_t AIndex);
    std::int32_t GetIntIndexForExtIndex(std::int32_t AIndex);
    // -1 for any argument.
    std::int32_t GetIntIndexForLblUpCompCaption(std::string_view ACaption);
    std::int32_t GetIntIndexForLblUpCompType(TLblUpCompType AType);
    // The type of the first label of the fixed table equal to AText with ASCII letters folded
    // (umlauts compare exactly); 6 when none is.
    static TLblUpCompType GetLblUpCompTypeForDBD(std::string_view AText);

private:
    std::int32_t FLvId = DK_L_NULL;
    std::int32_t FLanguage = -1;
};

// The labels GetLblUpCompTypeForDBD knows, in the order it compares them (UTF-8).
struct TLblUpCompLabel {
    std::string_view Text;
    TLblUpCompType Type;
};
extern const TLblUpCompLabel kLblUpCompLabels[6];

class TValueMapper : public TProjectValueMapper {
public:
    // AOwner: the project object that makes it (not owned). Path empty, LvID DK_L_NULL.
    explicit TValueMapper(TProjectDataImpl* AOwner) : FOwner(AOwner) {}
    // The catalogue mapping goes first, then the unit-price-component mapping.
    ~TValueMapper() override;

    // Made on the first read with this object as owner and Path (the component mapping also
    // with LvID); the same object afterwards.
    TCtlgMapping& CtlgMapper();
    TUpCompMapping& UpCompMapper();
    // Whether the mappings were made (tests).
    bool HasCtlgMapper() const { return static_cast<bool>(FCtlgMapper); }
    bool HasUpCompMapper() const { return static_cast<bool>(FLblUpCompMapper); }

    const std::string& Path() const { return FPath; }
    // The same folder (SamePath) changes nothing; otherwise stored and handed to the
    // component mapping, then to the catalogue mapping, each where made.
    void SetPath(const std::string& Value);
    std::int32_t LvID() const { return FLvID; }
    // An equal value changes nothing; otherwise stored and handed to the component mapping.
    void SetLvID(std::int32_t Value);
    TProjectDataImpl* Owner() const { return FOwner; }

private:
    std::string FPath;
    std::unique_ptr<TUpCompMapping> FLblUpCompMapper;
    std::unique_ptr<TCtlgMapping> FCtlgMapper;
    std::int32_t FLvID = DK_L_NULL;
    TProjectDataImpl* FOwner;
};

// The project's factory: a value mapper owned by AOwner with Path = APath.
std::unique_ptr<TProjectValueMapper> CreateProjectValueMapper(TProjectDataImpl& AOwner, const std::string& APath);

// Start-up: installs CreateProjectValueMapper as the projects' factory; shut-down removes it.
// Never throw.
void ValueMapperInitialization() noexcept;
void ValueMapperFinalization() noexcept;

}  // namespace kw
