// The record brokers: the unit-price component labels of a bill kept in a real label table
// (saved, skipped when unchanged, per type and language, positions 1 to 9), the BoQ
// information's acknowledgement, the brokers that do nothing, and the registration rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DefaultKindRegistrations.h"
#include "GaebDbFixture.h"
#include "c_AvaLvRecordImpl.h"
#include "gaeb/c_AvaCommonDataMapper.h"
#include "gaeb/c_AvaDBBroker.h"
#include "gaeb/c_GXmlBoQBroker.h"
#include "gaeb/c_GXmlWrapper.h"

namespace kw {
namespace {

// The label table of the reference embedding, counting the writes that reach it.
class TCountingLabelTable : public TTbUpCompLabel {
public:
    using TTbUpCompLabel::TTbUpCompLabel;
    // Counts a call before passing it to the real table, so a write the base class turned down
    // would be counted as well. The tests rely on this to tell a skipped label from one written
    // again with the same content.
    string255 UpDateRec(void* aDaten, char aIndex, const string255& aKey) override
    {
        ++Writes;
        return TTbUpCompLabel::UpDateRec(aDaten, aIndex, aKey);
    }
    int Writes = 0;

protected:
    // The protected destructor rules out a plain delete from outside the class; the fixture lets
    // go of the table through ReleaseObject instead.
    ~TCountingLabelTable() override = default;
};

class AvaDBBrokers : public kwtest::GaebDbTest {
protected:
    // Sets up in order of dependency: the database is opened first, because the table is built on
    // it and takes its record length from it. SetUpCompLabelTable then hands the counting table to
    // the brokers, and language 1 becomes the language part of the keys the tests expect.
    AvaDBBrokers()
    {
        AvaCommonDataMapperResetForTests();
        EXPECT_TRUE(GXmlWrapperInitialization());
        db_ = new TStdDb("LABELS", nullptr, 'A', kEmbIndexCount, kEmbKindKeyLength);
        db_->SetDbPath(working_);
        EXPECT_TRUE(db_->DbOpen(nullptr));
        table_ = new TCountingLabelTable(db_, kUpCompLabelLetter, db_->GetDbRecLen(), TTbUpCompLabel::kRecLen);
        SetUpCompLabelTable(table_);
        SetLanguage(1);
    }
    // Undoes the constructor backwards. The brokers' table pointer is cleared before the table is
    // released, so it never points at a released object, and the table goes before the database it
    // was built on.
    ~AvaDBBrokers() override
    {
        SetUpCompLabelTable(nullptr);
        table_->ReleaseObject();
        db_->ReleaseObject();
        AvaCommonDataMapperResetForTests();
    }

    // A bill record object with the id and the number of components.
    static ComPtr<IAvaLvRecord> Bill(std::int32_t AId, std::uint8_t AComponents)
    {
        ComPtr<IAvaLvRecord> lv = TAvaLvRecord::Create().As<IAvaLvRecord>();
        lv->SetId(AId);
        lv->SetPreisAnteile(AComponents);
        return lv;
    }
    // A label list bound to the bill for the record brokers.
    static ComPtr<IAvaInterfaceList> Labels(IAvaLvRecord* ABill)
    {
        // The bill set as Data supplies the id for the keys and receives the component count on
        // saving. The load format alfAvaDB is what sends Load and Save to the record brokers.
        ComPtr<IAvaInterfaceList> list = AvaClassOf<TLblUpCompList>()->Create().As<IAvaInterfaceList>();
        list->SetData(ABill);
        list->SetLoadFormat(TAvaLoadFormat::alfAvaDB);
        return list;
    }
    static ComPtr<IInterface> Label(const std::string& AText, std::int32_t AType)
    {
        return ComPtr<IInterface>(static_cast<TInterfacedObject*>(new TAvaGXmlLblUpCompItem(AText, AType)));
    }
    static void Fill(IAvaInterfaceList& AList, const std::vector<std::pair<std::string, int>>& ALabels)
    {
        // The label made here is released at the end of the statement, so the list's own reference
        // is what keeps it alive. Adding also marks the list modified, which Save needs before it
        // writes.
        for (const auto& [text, type] : ALabels) AList.Add(Label(text, type).get());
    }
    // The list's labels as "text/type", nil and other entries as "-".
    static std::vector<std::string> Contents(IAvaInterfaceList& AList)
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < AList.GetCount(); ++i) {
            // The entry is tested before it is asked for the label interface, because a list may
            // hold nil. An entry of another kind yields no label interface, so both cases end up
            // as "-".
            const ComPtr<IInterface> e = AList.GetItems(i);
            const ComPtr<IAvaGXml320LblUpComp> l = e ? e.As<IAvaGXml320LblUpComp>() : nullptr;
            out.push_back(l ? l->GetValue() + "/" + std::to_string(l->Getattr_Type()) : "-");
        }
        return out;
    }
    // The stored keys of a bill, in key order.
    std::vector<std::string> StoredKeys(std::int32_t AIdLv)
    {
        // The buffer must hold a whole table record, since the key walk also fills in the record
        // it finds. The filter is the bill's part of the key, which keeps labels of other bills
        // out, and an empty key ends the walk.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(table_->TbRecLen()));
        string255 filter = string255::From(IntToKey(11, AIdLv));
        std::vector<std::string> keys;
        for (string255 k = table_->GetFirstKey(buffer.data(), '1', '1', filter, false); !k.empty();
             k = table_->GetNextKey(buffer.data(), '1', '1', filter, false))
            keys.push_back(k.str());
        return keys;
    }
    // The key of a label: bill, position, language, type.
    static std::string Key(std::int32_t AIdLv, char APosition, std::int16_t ALanguage, std::int16_t AType)
    {
        // The order of the parts is also the sort order. Key(5, '2', 1, 3) comes before Key(5,
        // '2', 1, 5), so two types at one position lie next to each other with the lower type
        // first.
        return std::string(IntToKey(11, AIdLv).bytes()) + APosition + std::string(SmallIntToKey(6, ALanguage).bytes()) +
               std::string(SmallIntToKey(6, AType).bytes());
    }
    // The stored text of a label (CP1252 bytes); "" when there is none.
    std::string StoredText(const std::string& AKey)
    {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(table_->TbRecLen()));
        // A result other than 0 means there is no record under this key. An empty text therefore
        // stands for a missing record, and the buffer is not looked at.
        if (table_->GetRec(buffer.data(), '1', string255::FromBytes(AKey)) != 0) return {};
        TUpCompLabelRecord r;
        std::memcpy(static_cast<void*>(&r), buffer.data(), sizeof r);
        return std::string(r.Text.bytes());
    }

    // Raw pointers held for the whole test and given back with ReleaseObject in the destructor.
    TStdDb* db_ = nullptr;
    TCountingLabelTable* table_ = nullptr;
};

// One bill through a sequence of saves and loads; each step states the writes it causes, the
// stored keys, the bill's component count and what a load (if any) gives.
TEST_F(AvaDBBrokers, LabelsOfABillAcrossSavesAndLoads)
{
    // The bill starts with 0 components, so the 3 expected after the first step can only come from
    // the save.
    const ComPtr<IAvaLvRecord> bill = Bill(5, 0);
    const ComPtr<IAvaInterfaceList> list = Labels(bill.get());
    // What one step does and the complete state expected after it. Only writes is relative to the
    // step; the keys, the component count and the contents describe the whole state.
    struct Step {
        const char* what;
        std::function<void()> act;
        int writes;
        std::vector<std::string> keys;
        std::uint8_t components;
        std::vector<std::string> contents;  // of the list after the step
    };
    // k2 and k2b share bill, position and language and differ only in the type. Since the type
    // belongs to the key, changing it adds a record and leaves the old one in place.
    const std::string k1 = Key(5, '1', 1, 2), k2 = Key(5, '2', 1, 3), k3 = Key(5, '3', 1, 4);
    const std::string k2b = Key(5, '2', 1, 5);
    // The steps build on each other and must stay in this order. For example, the lower type can
    // only win on loading because the step before left both k2 (type 3) and k2b (type 5) at
    // position 2.
    const Step steps[] = {
        {"three labels", [&] { Fill(*list, {{"Lohn", 2}, {"Stoff", 3}, {"Gerät", 4}}); list->Save(); },
         3, {k1, k2, k3}, 3, {"Lohn/2", "Stoff/3", "Gerät/4"}},
        {"saved again unchanged", [&] { list->SetModified(true); list->Save(); },
         0, {k1, k2, k3}, 3, {"Lohn/2", "Stoff/3", "Gerät/4"}},
        {"an unmodified list", [&] { bill->SetPreisAnteile(9); list->Save(); },
         0, {k1, k2, k3}, 9, {"Lohn/2", "Stoff/3", "Gerät/4"}},
        {"a changed type is a second record",
         [&] { list->SetItems(1, Label("Sonst", 5).get()); list->SetModified(true); list->Save(); },
         1, {k1, k2, k2b, k3}, 3, {"Lohn/2", "Sonst/5", "Gerät/4"}},
        {"load: the lower type wins", [&] { list->SetModified(false); list->Load(); },
         0, {k1, k2, k2b, k3}, 3, {"Lohn/2", "Stoff/3", "Gerät/4"}},
        {"a changed text is written over", [&] {
             // Position and type stay the same, so the label keeps the key k1. The different text
             // costs one write and adds no key, while the two unchanged labels are skipped.
             list->SetItems(0, Label("Löhne", 2).get()); list->SetModified(true); list->Save(); },
         1, {k1, k2, k2b, k3}, 3, {"Löhne/2", "Stoff/3", "Gerät/4"}},
        {"load of a modified list saves it first", [&] {
             // Adding marks the list modified, so Load first saves: the new label goes to position
             // 4 and the count rises from 3 to 4. Without that save the load would drop the label,
             // as it refills the list from the table.
             list->Add(Label("Fremd", 5).get()); list->Load(); },
         1, {k1, k2, k2b, k3, Key(5, '4', 1, 5)}, 4, {"Löhne/2", "Stoff/3", "Gerät/4", "Fremd/5"}},
        {"another language finds none", [&] { SetLanguage(2); list->Load(); SetLanguage(1); },
         0, {k1, k2, k2b, k3, Key(5, '4', 1, 5)}, 4, {}},
        {"no components: nothing loaded", [&] { bill->SetPreisAnteile(0); list->Load(); },
         0, {k1, k2, k2b, k3, Key(5, '4', 1, 5)}, 0, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The table counts over the whole test, so each step is judged by the difference.
        const int before = table_->Writes;
        s.act();
        EXPECT_EQ(table_->Writes - before, s.writes);
        EXPECT_EQ(StoredKeys(5), s.keys);
        EXPECT_EQ(bill->GetPreisAnteile(), s.components);
        EXPECT_EQ(Contents(*list), s.contents);
        // Holds after loads as well as saves, and also where a load finds nothing.
        EXPECT_FALSE(list->GetModified());
    }
    // The umlaut is the single byte F6 in the table, although the list handles the text as UTF-8.
    // The later steps, among them the load in language 2, have left this record alone.
    EXPECT_EQ(StoredText(k1), "L\xF6hne");
}

TEST_F(AvaDBBrokers, PositionsCountEveryEntryAndStopAtNine)
{
    const ComPtr<IAvaLvRecord> bill = Bill(6, 0);
    const ComPtr<IAvaInterfaceList> list = Labels(bill.get());
    // Ten labels of the same type, one more than the nine positions a key can express.
    for (int i = 1; i <= 10; ++i) list->Add(Label("L" + std::to_string(i), 2).get());
    // Indexes count from 0 and positions from 1, so index 2 is position 3, the nil entry, and
    // index 3 is position 4, the foreign object.
    list->SetItems(2, nullptr);
    list->SetItems(3, bill.get());  // no label
    const ComPtr<IInterface> top = Label("Top", 3);
    // 0x80 | 3 gives 0x83. The key must carry 3, as the top bit is dropped on saving.
    top.As<IAvaGXml320LblUpComp>()->Setattr_Type(0x80 | 3);
    list->SetItems(4, top.get());
    list->Save();
    // The count is the length of the list, so the nil entry, the foreign object and the tenth
    // label are included although none of them has a record.
    EXPECT_EQ(bill->GetPreisAnteile(), 10);
    EXPECT_EQ(table_->Writes, 7) << "positions 1, 2, 5..9";
    const std::vector<std::string> keys = StoredKeys(6);
    EXPECT_EQ(keys.size(), 7u);
    EXPECT_EQ(StoredText(Key(6, '1', 1, 2)), "L1") << "the tenth label does not overwrite the first";
    EXPECT_EQ(StoredText(Key(6, '5', 1, 3)), "Top") << "the type without its top bit";
    EXPECT_EQ(StoredText(Key(6, '3', 1, 2)), "");
    // A modified list would be saved before it is loaded; clearing the flag makes sure this is a
    // pure read.
    list->SetModified(false);
    // Loading closes the gaps: position 5 becomes the third entry, and seven entries come back for
    // a count of 10. Saving the loaded list after a change would therefore use other positions
    // than before.
    list->Load();
    EXPECT_EQ(Contents(*list),
              (std::vector<std::string>{"L1/2", "L2/2", "Top/3", "L6/2", "L7/2", "L8/2", "L9/2"}));
}

TEST_F(AvaDBBrokers, StoredFormsAndGuards)
{
    // A label outside CP1252 is compared as stored: the second save writes nothing.
    const ComPtr<IAvaLvRecord> bill = Bill(7, 0);
    const ComPtr<IAvaInterfaceList> list = Labels(bill.get());
    // The omega has no CP1252 character and is stored as "?". Comparing the original text with the
    // stored "?mega" would find a difference on every save, hence the comparison in stored form.
    Fill(*list, {{"Ωmega", 2}});
    list->Save();
    list->SetModified(true);
    list->Save();
    EXPECT_EQ(table_->Writes, 1);
    EXPECT_EQ(StoredText(Key(7, '1', 1, 2)), "?mega");

    // Loaded texts are cut to 20 characters, types outside 2..5 become 6.
    TUpCompLabelRecord r = InitialRecord<TUpCompLabelRecord>();
    r.IdLv = 8;
    r.Position = '1';
    r.IdLang = 1;
    r.Typ = 9;
    r.Text.AssignBytes("Ger\xE4te und Maschinen im Einsatz");
    // The record goes into the table without passing through a list, so the long text and the type
    // 9 arrive there as they are and the load has to deal with them.
    kwtest::GaebDbTest::Put(*UpCompLabelTable(), r);
    // The count must be at least 1 here, because a bill with 0 components loads nothing.
    const ComPtr<IAvaLvRecord> other = Bill(8, 1);
    const ComPtr<IAvaInterfaceList> loaded = Labels(other.get());
    loaded->Load();
    // The cut counts characters and not UTF-8 bytes: "Geräte und Maschinen" has 20 characters but
    // takes 21 bytes.
    EXPECT_EQ(Contents(*loaded), std::vector<std::string>{"Geräte und Maschinen/6"});

    // The null bill: the list becomes unmodified, nothing else happens.
    const ComPtr<IAvaLvRecord> none = Bill(DK_L_NULL, 4);
    const ComPtr<IAvaInterfaceList> unsaved = Labels(none.get());
    Fill(*unsaved, {{"Lohn", 2}});
    // Taken after the writes above, so that the guards below are measured from here.
    const int writes = table_->Writes;
    unsaved->Save();
    EXPECT_FALSE(unsaved->GetModified());
    // The count stays 4 although the list holds one label: with the null bill the save ends before
    // it touches the bill.
    EXPECT_EQ(none->GetPreisAnteile(), 4);
    EXPECT_EQ(table_->Writes, writes);

    // Without a bill record or a label table nothing happens.
    const ComPtr<IAvaInterfaceList> unbound = Labels(nullptr);
    Fill(*unbound, {{"Lohn", 2}});
    unbound->Save();
    // Unlike with the null bill, the flag stays set, so the labels still count as unsaved.
    EXPECT_TRUE(unbound->GetModified());
    SetUpCompLabelTable(nullptr);
    // This bill has a component and a stored label, so the missing table is the only reason for
    // the load to bring nothing.
    const ComPtr<IAvaInterfaceList> noTable = Labels(other.get());
    Fill(*noTable, {{"Lohn", 2}});
    noTable->Save();
    // The list is still modified, so Load would have to save first. With no table neither happens,
    // and the list keeps its one label.
    noTable->Load();
    EXPECT_TRUE(noTable->GetModified());
    EXPECT_EQ(noTable->GetCount(), 1);
    EXPECT_EQ(table_->Writes, writes);
}

TEST_F(AvaDBBrokers, TheBoQInformationIsOnlyAcknowledged)
{
    const ComPtr<IAvaLvRecord> bill = Bill(5, 2);
    ComPtr<TAvaGXmlBoQInfo> info(new TAvaGXmlBoQInfo);
    info->SetName("Rohbau");
    // The checks below are about this flag staying or going, so the test stops here if naming the
    // object did not set it.
    ASSERT_TRUE(info->GetModified());
    const ComPtr<IAvaBroker> broker = AvaClassOf<TAvaDBBoQInfoBroker>()->Create().As<IAvaBroker>();
    broker->Load(info.get());
    EXPECT_TRUE(info->GetModified());
    broker->Save(info.get());
    EXPECT_TRUE(info->GetModified()) << "no bill record as Data";
    // The bill as Data is the one thing that was missing. Save now clears the modified flag, yet
    // it changes neither the component count nor the label table.
    broker->SetData(bill.get());
    broker->Save(info.get());
    EXPECT_FALSE(info->GetModified());
    EXPECT_EQ(bill->GetPreisAnteile(), 2);
    EXPECT_EQ(table_->Writes, 0);
}

TEST_F(AvaDBBrokers, TheOtherRecordBrokersDoNothing)
{
    // The array is filled from the macro list that names these brokers, so a broker added there is
    // tested here without further work.
    const TAvaClass brokers[] = {
#define KW_TEST_BROKER_(Name) AvaClassOf<Name>(),
        KW_AVADB_NOOP_BROKERS(KW_TEST_BROKER_)
#undef KW_TEST_BROKER_
    };
    // Makes a change in the length of the macro list show up, so that a new entry is a deliberate
    // choice.
    ASSERT_EQ(std::size(brokers), 17u);
    const ComPtr<IAvaLvRecord> bill = Bill(5, 3);
    for (TAvaClass c : brokers) {
        SCOPED_TRACE(c->Name);
        // Each broker gets a fresh, modified list with one label, so the result of one cannot hide
        // behind another.
        const ComPtr<IAvaInterfaceList> list = Labels(bill.get());
        Fill(*list, {{"Lohn", 2}});
        const ComPtr<IAvaBroker> broker = c->Create().As<IAvaBroker>();
        broker->SetData(bill.get());
        // The brokers take the persistent object and not the list interface, so the cast crosses
        // from the interface to the class behind it.
        auto* value = dynamic_cast<TAvaPersistent*>(list.get());
        ASSERT_NE(value, nullptr);
        broker->Save(value);
        broker->Load(value);
        // A broker that only acknowledged the save would clear this flag, as the one for the BoQ
        // information does; these leave it set.
        EXPECT_TRUE(list->GetModified());
        EXPECT_EQ(list->GetCount(), 1);
    }
    EXPECT_EQ(bill->GetPreisAnteile(), 3);
    EXPECT_EQ(table_->Writes, 0);
}

}  // namespace
}  // namespace kw
