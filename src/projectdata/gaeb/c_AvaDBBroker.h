// The record brokers of the exchange value objects, used when a value object's load format is
// alfDefault or alfAvaDB; their Data is the bill header's record object (IAvaLvRecord). Two do
// work: the label broker keeps the unit-price component labels of a bill in the label table
// (per bill, position and language), and the BoQ information broker acknowledges a modified
// object. The others do nothing. The label record and its key live here; the embedding program
// creates the table and assigns it. One thread.
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "StdTbServices.h"
#include "gaeb/c_AvaCommonDataMapper.h"

namespace kw {

// The label of one unit-price component of a bill.
#define KW_TUPCOMPLABELRECORD_FIELDS(F)             \
    F(0, Header, 0, 0, TDbRecordHeader)             \
    F(48, IdLv, DK_L_NULL, 0, le<std::int32_t>)     \
    F(52, Position, '1', 0, char)                   \
    F(53, IdLang, 0, 0, le<std::int16_t>)           \
    F(55, Typ, 6, 0, le<std::int16_t>)              \
    F(57, Text, "", 0, ShortString<70>)
KW_RECORD(TUpCompLabelRecord, 128, KW_TUPCOMPLABELRECORD_FIELDS);

// Index '1': bill, position, language, type (several types may share a position).
inline constexpr auto kUpCompLabelKeys = MakeRecordKeys<TUpCompLabelRecord>(
    KeyIndex('1', KeyNumber("IdLv", 11), KeyChar("Position"), KeyNumber("IdLang", 6), KeyNumber("Typ", 6)));
static_assert(kUpCompLabelKeys.LenIndex('1') == 24);

// The positions a label record tells apart ('1' to '9'): labels beyond are neither written nor
// read.
inline constexpr std::int32_t kUpCompLabelMaxPosition = 9;
// The longest label text a record keeps (CP1252 characters).
inline constexpr std::size_t kUpCompLabelTextChars = 70;

// The label table: nil until the embedding program assigns it (not owned; nil empties) and again
// once the table object is freed.
ComPtr<IStdTB> UpCompLabelTable();
void SetUpCompLabelTable(TStdTB* ATable);

// A broker whose Load and Save do nothing.
class TAvaDBNoOpBroker : public TCommonBroker {
public:
    void Load(TAvaPersistent*) override {}
    void Save(TAvaPersistent*) override {}

protected:
    ~TAvaDBNoOpBroker() override = default;
};

#define KW_AVADB_NOOP_BROKERS(X)                                                                          \
    X(TAvaDBCtlgsBroker) X(TAvaDBCtlgBroker) X(TAvaDBBoqBkdnsBroker) X(TAvaDBBoqBkdnBroker)               \
    X(TAvaDBCtlgAssignsBroker) X(TAvaDBCtlgAssignBroker) X(TAvaDBAddTextsBroker) X(TAvaDBAddTextBroker)   \
    X(TAvaDBCashDiscountsBroker) X(TAvaDBCashDiscountBroker) X(TAvaDBCashDiscDaysBroker)                  \
    X(TAvaDBBankBroker) X(TAvaDBBanksBroker) X(TAvaDBAddressBroker) X(TAvaDBOWNBroker) X(TAvaDBCTRBroker) \
    X(TAvaDBLblUpCompBroker)

#define KW_AVADB_NOOP_BROKER_(Name)                   \
    class Name : public TAvaDBNoOpBroker {            \
    public:                                           \
        static constexpr char kClassName[] = #Name;   \
                                                      \
    protected:                                        \
        ~Name() override = default;                   \
    };
KW_AVADB_NOOP_BROKERS(KW_AVADB_NOOP_BROKER_)
#undef KW_AVADB_NOOP_BROKER_

// Load does nothing. Save: a modified TAvaGXmlBoQInfo (with a bill record as Data) becomes
// unmodified; nothing is written.
class TAvaDBBoQInfoBroker : public TAvaDBNoOpBroker {
public:
    static constexpr char kClassName[] = "TAvaDBBoQInfoBroker";
    void Save(TAvaPersistent* AValue) override;

protected:
    ~TAvaDBBoQInfoBroker() override = default;
};

// The unit-price component labels of the bill in Data, in the current language. Nothing
// without a bill record as Data, a list as the value or an assigned label table.
//   Load: Clear (a modified list saves first); for positions 1..min(PreisAnteile, 9) the label
//         with the lowest type becomes an element (text cut to 20, types outside 2..5 as 6);
//         the list ends unmodified.
//   Save: only a modified list; it becomes unmodified first. Nothing more for the null bill.
//         PreisAnteile := the number of entries; each label entry of positions 1..9 (other
//         entries keep their position) is written under its key when its record is missing or
//         its text differs. Database errors propagate; positions written stay written.
class TAvaDBLblUpCompsBroker : public TCommonBroker {
public:
    static constexpr char kClassName[] = "TAvaDBLblUpCompsBroker";
    void Load(TAvaPersistent* AValue) override;
    void Save(TAvaPersistent* AValue) override;

protected:
    ~TAvaDBLblUpCompsBroker() override = default;
};

}  // namespace kw
