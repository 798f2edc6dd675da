// The two vocabularies of database files: database kinds (TAvaDBFileTyp with key letter, name,
// extension base and description) and path kinds (letters naming the standard folders of the
// machine configuration), with the small counted objects that translate between them. The
// kind objects are immutable; any thread. Path objects read the machine configuration of the
// process-wide state at every call, on the thread that uses it.
#pragma once

#include <string>

#include "Interfaces.h"
#include "QTypen.h"

namespace kw {

inline constexpr const char* kIllegalDbFileTypeKeyText = "illegal DB File type key";
inline constexpr const char* kIllegalPathTypeKeyText = "illegal path type key";

// One line of the database-kind table. Key ' ' for the kinds without a letter.
struct TAvaDBFileTypInfo {
    TAvaDBFileTyp Typ;
    char Key;
    const char* DBName;       // nil without a letter
    const char* Description;  // UTF-8; nil without a letter
};

// The line of a kind (every value of TAvaDBFileTyp has one).
const TAvaDBFileTypInfo& AvaDBFileTypInfo(TAvaDBFileTyp ATyp);
// The kind of a key letter: one of the nineteen letters of the table, else dfNONE (lower case
// included).
TAvaDBFileTyp AvaDBFileTypOfKey(char AKey);

// Shares its interface identifier with the table layer's IAvaTBType: never ask for it by GUID.
struct IAvaDBType : IInterface {
    static constexpr GUID iid = MakeGuid("{A08DD370-A4DF-4012-9DF2-D57E64ECD90F}");
    // The letter given at creation, else that of the kind; raises Exception
    // kIllegalDbFileTypeKeyText for a kind without letter.
    virtual char Key() = 0;
    // By the kind; kIllegalDbFileTypeKeyText for dfNONE and dfPR.
    virtual std::string DBName() = 0;
    // ".Q" + Key(); fails where Key() fails.
    virtual std::string DBExtentionBase() = 0;
    virtual TAvaDBFileTyp DBFileTyp() = 0;
    virtual std::string Description() = 0;

protected:
    ~IAvaDBType() = default;
};

struct IAvaPathType : IInterface {
    static constexpr GUID iid = MakeGuid("{F4ADC225-B650-456D-9F3B-E132A3A04904}");
    virtual char Key() = 0;
    // The folder of the path kind from the machine configuration as it stands; raises
    // Exception kIllegalPathTypeKeyText for an unknown letter.
    virtual std::string Path() = 0;
    virtual std::string Description() = 0;
    // Takes the source's letter; nil changes nothing.
    virtual void Assign(const ComPtr<IAvaPathType>& Source) = 0;

protected:
    ~IAvaPathType() = default;
};

class TAvaDBTypeBase : public TInterfacedImpl<IAvaDBType> {
public:
    TAvaDBTypeBase(char AKey, TAvaDBFileTyp ATyp) : FKey(AKey), FTyp(ATyp) {}
    char Key() override;
    std::string DBName() override;
    std::string DBExtentionBase() override;
    TAvaDBFileTyp DBFileTyp() override;
    std::string Description() override;

private:
    const char FKey;
    const TAvaDBFileTyp FTyp;
};

class TAvaPathTypeBase : public TInterfacedImpl<IAvaPathType> {
public:
    explicit TAvaPathTypeBase(char AKey) : FKey(AKey) {}
    char Key() override { return FKey; }
    std::string Path() override;
    std::string Description() override;
    void Assign(const ComPtr<IAvaPathType>& Source) override;

private:
    char FKey;
};

struct CoAvaDBType {
    // Key aKey, kind dfNONE (the kind follows from the letter).
    static ComPtr<IAvaDBType> Create(char aKey);
    // Kind aTyp, key ' ' (the letter follows from the kind).
    static ComPtr<IAvaDBType> Create(TAvaDBFileTyp aTyp);
};

struct CoAvaPathType {
    static ComPtr<IAvaPathType> Create(char aKey);
};

}  // namespace kw
