// The bill-of-quantities value objects: the accessor order of their interfaces, the standard
// setter, the header copy behind the BoQ information (name in CP1252, the component count, the
// Lv setter, following the current bill), lists made on first read, destruction, the labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "AccessorOrder.h"
#include "ConvertError.h"
#include "ErrorClasses.h"
#include "InterfaceSlots.h"
#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "UiRecorder.h"
#include "c_AvaLvRecordImpl.h"
#include "gaeb/c_GXmlWrapper.h"

namespace kw {
namespace {

using kwtest::CallSlot;
using kwtest::Names;
using kwtest::SortedUpper;

// --- accessor order ---------------------------------------------------------------------------

// The accessors of a class as the class describes them: its values (with or without a
// companion) and its lists.
struct Described {
    // A value with a companion stands for two names, the value and its _Empty flag, each with a
    // getter and a setter. Read-only values and lists add a getter only.
    const char* name;
    std::vector<std::string> withCompanion, plain, readOnly, lists;
    // These two come from the real accessor tables and are compared with the order computed from
    // the groups above.
    std::vector<std::string> getters, setters;
};

// The position of a name in these tables decides its slot, so adding or renaming an accessor moves
// the ones behind it. BoQInfo has 8 values with companions and 7 lists, which gives 16 setters and
// 23 getters.
TEST(GXmlAccessorOrder, GettersThenSettersEachByTheUpperCasedName)
{
    const Described described[] = {
        {"IAvaGXml320BoQInfo",
         {"Name", "LblBoQ", "CONo", "COStatus", "Date", "NoUpComps", "LbLTime", "OutlCompl"},
         {},
         {},
         {"BoQBkdns", "Ctlgs", "LblUPComps", "CtlgAssigns", "CPVCodes", "Totals", "CostTypes"},
         Names(IAvaGXml320BoQInfoGetters),
         Names(IAvaGXml320BoQInfoSetters)},
        {"IAvaGXmlBoQQD", {}, {}, {}, {"BoQBkdns", "Ctlgs"}, Names(IAvaGXmlBoQQDGetters), Names(IAvaGXmlBoQQDSetters)},
        {"IGXml320BoQBkdn",
         {"Typ", "LblBoQBkdn", "Length", "Num", "Alignment"},
         {},
         {},
         {},
         Names(IGXml320BoQBkdnGetters),
         Names(IGXml320BoQBkdnSetters)},
        {"IAvaGXml320Ctlg", {"CtlgID", "CtlgType", "CtlgName"}, {}, {}, {}, Names(IAvaGXml320CtlgGetters),
         Names(IAvaGXml320CtlgSetters)},
        {"IAvaGXml320CtlgAssign", {"CtlgID", "CtlgCode"}, {}, {}, {}, Names(IAvaGXml320CtlgAssignGetters),
         Names(IAvaGXml320CtlgAssignSetters)},
        {"IAvaGXml320LblUpComp", {}, {"Value", "attr_Type"}, {"attr_TypeAsString"}, {},
         Names(IAvaGXml320LblUpCompGetters), Names(IAvaGXml320LblUpCompSetters)},
    };
    for (const Described& d : described) {
        SCOPED_TRACE(d.name);
        std::vector<std::string> setters;
        for (const std::string& n : d.withCompanion) {
            setters.push_back(n);
            setters.push_back(n + "_Empty");
        }
        setters.insert(setters.end(), d.plain.begin(), d.plain.end());
        // Whatever can be set can also be read, so the getters start as a copy of the setters
        // before the read-only names and lists join them. Sorting comes last, which makes the
        // order of the groups irrelevant.
        std::vector<std::string> getters = setters;
        getters.insert(getters.end(), d.readOnly.begin(), d.readOnly.end());
        getters.insert(getters.end(), d.lists.begin(), d.lists.end());
        EXPECT_EQ(d.getters, SortedUpper(getters));
        EXPECT_EQ(d.setters, SortedUpper(setters));
    }
    // '_' sorts after the letters.
    EXPECT_EQ(SortedUpper({"Cur_Empty", "CurLbl_Empty", "Cur", "CurLbl"}),
              (std::vector<std::string>{"Cur", "CurLbl", "CurLbl_Empty", "Cur_Empty"}));
}

// Every getter slot answers what the named getter answers, on an object whose values differ.
#define KW_TEST_GETTER_SLOT_(Name, Kind, Type, Arg)                                              \
    {                                                                                            \
        using R = decltype(intf->Get##Name());                                                   \
        EXPECT_TRUE(CallSlot<R>(intf, slot) == intf->Get##Name()) << #Name << " at " << slot; \
        ++slot;                                                                                  \
    }

// Calls go through raw slot numbers and are checked through the named methods, so a table that no
// longer matches the interface layout shows up here.
TEST(GXmlAccessorOrder, TheSlotsAreTheTableOrder)
{
    ComPtr<TAvaGXmlBoQInfo> boq(new TAvaGXmlBoQInfo);
    IAvaGXml320BoQInfo* intf = boq.get();
    // Setter slots: each one changes its own property.
    int slot = 3 + static_cast<int>(std::size(IAvaGXml320BoQInfoGetters));
    CallSlot<void>(intf, slot++, std::int32_t{7});     // CONo
    CallSlot<void>(intf, slot++, true);                // CONo_Empty
    CallSlot<void>(intf, slot++, TCOStatus::cosFiled);  // COStatus
    // Steps over COStatus_Empty. Each skipped companion still has to be counted, or the calls
    // after it would hit the wrong setter.
    slot++;
    CallSlot<void>(intf, slot++, std::int32_t{20240307});  // Date
    slot++;
    const std::string text = "Los 1";
    // Six setters come before this one, so the slot is 26 + 6 = 32. The argument type is spelled
    // out as a const reference because a raw slot call must match the setter's signature exactly.
    CallSlot<void, IAvaGXml320BoQInfo, const std::string&>(intf, slot++, text);  // LblBoQ
    EXPECT_EQ(boq->GetCONo(), 7);
    // The flag was set after the value, and the value 7 is still there: a companion setter does
    // not wipe its value.
    EXPECT_TRUE(boq->GetCONo_Empty());
    EXPECT_EQ(boq->GetCOStatus(), TCOStatus::cosFiled);
    EXPECT_FALSE(boq->GetCOStatus_Empty());
    EXPECT_EQ(boq->GetDate(), 20240307);
    EXPECT_EQ(boq->GetLblBoQ(), "Los 1");
    boq->SetLbLTime("Zeit");
    boq->SetName("Rohbau");
    boq->SetNoUpComps(TAvaNoUpComps::nuc3);
    boq->SetOutlCompl(2);
    // Back to the first getter. The macro expands to one block per table entry, uses the local
    // names intf and slot, and moves slot on by one each time.
    slot = 3;
#define KW_TEST_ALL_GETTERS_(Table) Table(KW_TEST_GETTER_SLOT_)
    KW_TEST_ALL_GETTERS_(KW_GXML_BOQINFO_ACCESSORS)

    ComPtr<TAvaGXmlBoQBkdnItem> bkdn(new TAvaGXmlBoQBkdnItem);
    {
        // Hides the outer intf on purpose of the macro, which picks up whatever intf and slot are
        // in scope.
        IGXml320BoQBkdn* intf = bkdn.get();
        bkdn->SetAlignment(TBoQBkdnAligment::bbaRight);
        bkdn->SetLength(4);
        bkdn->SetLblBoQBkdn("Titel");
        bkdn->SetNum(true);
        bkdn->SetTyp(TBoQBkdnType::bbtIndex);
        // Has to follow SetLength, since a value setter clears its companion. It leaves one flag
        // true among the false ones, so that flag's getter can be told from its neighbours.
        bkdn->SetLength_Empty(true);
        int slot = 3;
        KW_TEST_ALL_GETTERS_(KW_GXML_BOQBKDN_ACCESSORS)
        const int setters = slot;
        // Alignment, LblBoQBkdn, Length and Num sort before Typ and take two setters each, so Typ
        // is at offset 4 * 2 = 8.
        CallSlot<void>(intf, setters + 8, TBoQBkdnType::bbtLot);  // Typ
        EXPECT_EQ(bkdn->GetTyp(), TBoQBkdnType::bbtLot);
    }
    ComPtr<TAvaGXmlLblUpCompItem> label(new TAvaGXmlLblUpCompItem("Lohn", 2));
    {
        IAvaGXml320LblUpComp* intf = label.get();
        int slot = 3;
        KW_TEST_ALL_GETTERS_(KW_GXML_LBLUPCOMP_ACCESSORS)
        const std::string text = "Stoffe";
        // After the three getters slot is 6, the setter of attr_Type. Value sorts behind it and is
        // therefore at 7; attr_TypeAsString has no setter to count.
        CallSlot<void, IAvaGXml320LblUpComp, const std::string&>(intf, slot + 1, text);  // Value
        EXPECT_EQ(label->GetValue(), "Stoffe");
    }
#undef KW_TEST_ALL_GETTERS_
}

// --- value objects ------------------------------------------------------------------------------

// What the spy brokers saw: "<tag>.<Load|Save>".
std::vector<std::string> gWrapperLog;

// Stands in for a real broker and records only that it was called, so the tests can check the
// order of loads and saves across several objects.
class TSpy : public TCommonBroker {
public:
    TSpy(std::string tag, bool failSave = false) : tag_(std::move(tag)), failSave_(failSave) {}
    void Load(TAvaPersistent*) override { gWrapperLog.push_back(tag_ + ".Load"); }
    void Save(TAvaPersistent*) override
    {
        // Logged before the throw, so a save that fails still has its place in the recorded order.
        gWrapperLog.push_back(tag_ + ".Save");
        if (failSave_) throw EConvertError("save failed");
    }

private:
    std::string tag_;
    bool failSave_;
};

ComPtr<IAvaBroker> Spy(const char* tag, bool failSave = false) { return ComPtr<IAvaBroker>(new TSpy(tag, failSave)); }

class GXmlValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mapper and the log outlive a single test. Resetting them first keeps entries of an
        // earlier test out of the expected sequences.
        AvaCommonDataMapperResetForTests();
        gWrapperLog.clear();
    }
    void TearDown() override { AvaCommonDataMapperResetForTests(); }
};

TEST_F(GXmlValues, StandardSetterMarksChangesAndAlwaysClearsTheCompanion)
{
    ComPtr<TCtlgList> list(new TCtlgList);
    ComPtr<TAvaGXmlCtlgItem> ctlg(new TAvaGXmlCtlgItem);
    // Being in the list makes the list the item's owner, which is how a change of the item reaches
    // it. The cast picks the item interface that Add takes.
    list->Add(static_cast<IAvaInterfaceListItem*>(ctlg.get()));
    ctlg->SetCtlgID("K1");
    ctlg->SetCtlgType(TExtCtlgType::ectLocality);
    const std::string long100(100, 'x');
    // Set and empty are plain function pointers; the lambdas in the table capture nothing and so
    // convert to them. The flag changed is the expected modified state of both item and list.
    struct Case {
        const char* what;
        void (*set)(TAvaGXmlCtlgItem&, const std::string&);
        const char* value;
        bool changed;
        bool (*empty)(TAvaGXmlCtlgItem&);
    };
    // The rows share one object, so their order counts: "same text" needs the K1 set above and
    // must run before "new text" stores K2. An empty first name equals the unset one and is no
    // change.
    const Case cases[] = {
        {"same text", [](TAvaGXmlCtlgItem& c, const std::string& v) { c.SetCtlgID(v); }, "K1", false,
         [](TAvaGXmlCtlgItem& c) { return c.GetCtlgID_Empty(); }},
        {"new text", [](TAvaGXmlCtlgItem& c, const std::string& v) { c.SetCtlgID(v); }, "K2", true,
         [](TAvaGXmlCtlgItem& c) { return c.GetCtlgID_Empty(); }},
        {"first name", [](TAvaGXmlCtlgItem& c, const std::string& v) { c.SetCtlgName(v); }, "", false,
         [](TAvaGXmlCtlgItem& c) { return c.GetCtlgName_Empty(); }},
        {"same code", [](TAvaGXmlCtlgItem& c, const std::string&) { c.SetCtlgType(TExtCtlgType::ectLocality); }, "",
         false, [](TAvaGXmlCtlgItem& c) { return c.GetCtlgType_Empty(); }},
        {"new code", [](TAvaGXmlCtlgItem& c, const std::string&) { c.SetCtlgType(TExtCtlgType::ectCostUnit); }, "", true,
         [](TAvaGXmlCtlgItem& c) { return c.GetCtlgType_Empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three flags are raised before each row, so the check after the setter proves that it
        // cleared the flag even when the value stayed the same.
        ctlg->SetCtlgID_Empty(true);
        ctlg->SetCtlgName_Empty(true);
        ctlg->SetCtlgType_Empty(true);
        EXPECT_TRUE(ctlg->GetCtlgType_Empty()) << "the companion setter stores only";
        ctlg->SetModified(false);
        // Both modified marks are lowered last, just before the setter under test, so nothing from
        // the preparation or the previous row can be mistaken for its effect.
        list->SetModified(false);
        c.set(*ctlg, c.value);
        EXPECT_FALSE(c.empty(*ctlg));
        EXPECT_EQ(ctlg->GetModified(), c.changed);
        EXPECT_EQ(list->GetModified(), c.changed) << "the owner hears of a change";
    }
    // Texts compare after the cut at their capacity (in characters).
    ctlg->SetCtlgID(std::string(99, 'x') + "\xC3\xA4" + "yz");
    // 99 letters and one umlaut make 100 characters but 101 bytes in UTF-8. The umlaut survives,
    // so the cut counts characters and does not split the two-byte sequence.
    EXPECT_EQ(ctlg->GetCtlgID(), std::string(99, 'x') + "\xC3\xA4");
    ctlg->SetModified(false);
    ctlg->SetCtlgID(std::string(99, 'x') + "\xC3\xA4" + "other");
    // The new text differs only beyond character 100. After the cut both are equal, so the setter
    // sees no change.
    EXPECT_FALSE(ctlg->GetModified());
}

TEST_F(GXmlValues, BoQInformationKeepsNameCountAndOrderDataInItsHeaderCopy)
{
    ComPtr<TAvaGXmlBoQInfo> boq(new TAvaGXmlBoQInfo);
    // A new object reports each value as empty and is itself unmodified; the first setter call
    // below changes both.
    EXPECT_TRUE(boq->GetName_Empty() && boq->GetLblBoQ_Empty() && boq->GetCONo_Empty() && boq->GetCOStatus_Empty() &&
                boq->GetDate_Empty() && boq->GetOutlCompl_Empty() && boq->GetNoUpComps_Empty() &&
                boq->GetLbLTime_Empty());
    EXPECT_FALSE(boq->GetModified());

    // 25 characters, one of them outside the code page: the first 20 as 20 bytes.
    boq->SetName("Bauabschnitt \xCE\xA9 Nord-Ost 12");
    // Twelve letters, a space, the replaced character, a space and "Nord-" make the 20 bytes. The
    // question mark counts as a single byte although the original character took two in UTF-8.
    EXPECT_EQ(boq->GetLv().Name.bytes(), "Bauabschnitt ? Nord-");
    EXPECT_EQ(boq->GetName(), "Bauabschnitt ? Nord-");
    EXPECT_FALSE(boq->GetName_Empty());
    EXPECT_TRUE(boq->GetModified());
    boq->SetName("M\xC3\xBCnchen");
    // The two UTF-8 bytes C3 BC become the single byte FC in the record, and the getter turns it
    // back into UTF-8.
    EXPECT_EQ(boq->GetLv().Name.bytes(), "M\xFCnchen") << "CP1252 in the record";
    EXPECT_EQ(boq->GetName(), "M\xC3\xBCnchen");

    struct Count {
        std::uint8_t stored;
        TAvaNoUpComps reads;
    };
    // Reading is stricter than storing: 2 and 6 come back as themselves, while 1, 7 and 255 read
    // as nuc0. The raw byte stays in the record.
    const Count counts[] = {{0, TAvaNoUpComps::nuc0}, {1, TAvaNoUpComps::nuc0}, {2, TAvaNoUpComps::nuc2},
                            {6, TAvaNoUpComps::nuc6}, {7, TAvaNoUpComps::nuc0}, {255, TAvaNoUpComps::nuc0}};
    for (const Count& c : counts) {
        boq->SetNoUpComps(static_cast<TAvaNoUpComps>(c.stored));
        EXPECT_EQ(boq->GetLv().PreisAnteile, c.stored) << "any byte is stored";
        EXPECT_EQ(boq->GetNoUpComps(), c.reads) << int(c.stored);
    }

    boq->SetCONo(12);
    boq->SetCOStatus(TCOStatus::cosApproved);
    boq->SetDate(20240307);
    // The setters write straight into the header copy, so the order data can be read from the
    // record without going through the getters.
    EXPECT_EQ(boq->GetLv().CONo.get(), 12);
    EXPECT_EQ(boq->GetLv().COStatus, TCOStatus::cosApproved);
    EXPECT_EQ(boq->GetLv().Datum.get(), 20240307);
}

TEST_F(GXmlValues, ListsAreMadeOnFirstReadWithTheDataOfThatMoment)
{
    ComPtr<TAvaGXmlBoQInfo> boq(new TAvaGXmlBoQInfo);
    boq->SetName("Rohbau");
    // Without Data: a new header record object over a copy of Lv, one per call.
    ComPtr<IAvaLvRecord> first = boq->GetData().As<IAvaLvRecord>();
    ComPtr<IAvaLvRecord> second = boq->GetData().As<IAvaLvRecord>();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->RecordByRef()->Name.bytes(), "Rohbau");
    // Writing into the returned record object must not reach the header copy of the BoQ
    // information, nor the other object returned by the second call.
    first->RecordByRef()->Name.AssignBytes("anders");
    EXPECT_EQ(boq->GetLv().Name.bytes(), "Rohbau") << "a copy";

    // Read before SetData, so this list is made with a record object. BoQBkdns and LblUPComps are
    // first read after it and receive the assigned source instead.
    ComPtr<IAvaInterfaceList> ctlgsWithoutData = boq->GetCtlgs();
    EXPECT_TRUE(ctlgsWithoutData->GetData().As<IAvaLvRecord>()) << "the record object as Data";

    ComPtr<IAvaPersistentInterface> source(new TAvaGXmlBoQQD);
    boq->SetData(source.get());
    ComPtr<IAvaInterfaceList> bkdns = boq->GetBoQBkdns();
    EXPECT_EQ(bkdns, boq->GetBoQBkdns()) << "the same list afterwards";
    EXPECT_EQ(bkdns->GetData().get(), boq->GetData().get());
    EXPECT_EQ(boq->GetLblUPComps()->GetData().get(), boq->GetData().get());
    EXPECT_FALSE(boq->GetCtlgAssigns()->GetData()) << "the other lists get none";
    EXPECT_FALSE(boq->GetTotals()->GetData());
    boq->SetData(nullptr);
    // The list took its Data when it was made and is not told of later changes, so clearing the
    // Data of the parent leaves it with the source.
    EXPECT_EQ(bkdns->GetData().get(), source.get()) << "Data of the first read";
}

// SetLv first compares the new record with the current one. Only a difference starts the sequence
// of saving, clearing the labels, copying and loading.
TEST_F(GXmlValues, SettingLvSavesDropsTheLabelsCopiesAndLoads)
{
    ComPtr<TAvaGXmlBoQInfo> boq(new TAvaGXmlBoQInfo);
    ComPtr<IAvaBroker> own = Spy("boq");
    boq->SetBroker(own.get());
    ComPtr<IAvaInterfaceList> labels = boq->GetLblUPComps();
    ComPtr<IAvaBroker> labelBroker = Spy("labels");
    labels->SetBroker(labelBroker.get());
    // One label in the list makes the later count of 0 meaningful: it shows that the list was
    // emptied, not merely let go.
    labels->Add(static_cast<IAvaInterfaceListItem*>(new TAvaGXmlLblUpCompItem("Lohn", 2)));

    t_Lv_DB_VERSION_201601 same = boq->GetLv();
    // Makes the two records differ in their bytes while the content stays equal, so a comparison
    // of the whole memory would wrongly start the sequence.
    same.Header.LastModified = 5.0;  // the record header is not compared
    boq->SetLv(same);
    EXPECT_TRUE(gWrapperLog.empty());
    EXPECT_EQ(boq->GetLblUPComps(), labels);

    t_Lv_DB_VERSION_201601 changed = boq->GetLv();
    changed.Name.AssignBytes("Neu");
    boq->SetLv(changed);
    // The old state is saved before the new record is copied in, and the load comes last so that
    // it works with the new record. Saving after the copy would write the old changes under the
    // new header.
    EXPECT_EQ(gWrapperLog, (std::vector<std::string>{"boq.Save", "labels.Save", "boq.Load"}));
    EXPECT_EQ(labels->GetCount(), 0) << "cleared";
    // The local reference keeps the old list alive, so the new one cannot reuse its address and
    // the comparison of pointers is reliable.
    EXPECT_NE(boq->GetLblUPComps(), labels) << "made again on the next read";
    EXPECT_EQ(boq->GetName(), "Neu");
    // Both brokers are taken off before the locals are destroyed, so the objects no longer reach
    // the spies on their way out.
    labels->SetBroker(nullptr);
    boq->SetBroker(nullptr);
}

TEST_F(GXmlValues, AnAttachedObjectFollowsTheCurrentBill)
{
    TReferenceEmbedding embedding;
    ComPtr<TAvaGXmlBoQInfo> boq(new TAvaGXmlBoQInfo);
    // Without a current bill the call returns quietly and subscribes to nothing. That is why it is
    // repeated once a bill has been set.
    boq->AttachToTransferRecords();  // no bill open: nothing
    ComPtr<TReferenceActiveLv> active = TReferenceActiveLv::Create();
    embedding.TransferRecords().SetActiveLv(active.As<IAvaActiveLv>());
    boq->AttachToTransferRecords();

    // Assign on the header record tells its observers.
    ComPtr<TAvaLvRecord> other = TAvaLvRecord::Create();
    other->RecordByRef()->Name.AssignBytes("Rohbau");
    active->LvRecord()->Assign(other.As<IAvaLvRecord>().get());
    EXPECT_EQ(boq->GetName(), "Rohbau");

    // The bill's own notification: its header record becomes Lv. Other changes are ignored.
    active->LvRecord()->RecordByRef()->Name.AssignBytes("Ausbau");
    ComPtr<ISubject> subject = active.As<ISubject>();
    // The name was written through RecordByRef, which notifies nobody, so the copy is still the
    // old one. This kind of change must leave it so; only the content change below copies
    // "Ausbau".
    subject->Notify(kChangeSubjectDestroyed);
    EXPECT_EQ(boq->GetName(), "Rohbau");
    subject->Notify(kChangeContent);
    EXPECT_EQ(boq->GetName(), "Ausbau");

    boq->DetachFromTransferRecords();
    other->RecordByRef()->Name.AssignBytes("Dach");
    // The same kind of Assign changed the name further up. After the detach it must have no
    // effect, which shows that the header record's observer is gone as well.
    active->LvRecord()->Assign(other.As<IAvaLvRecord>().get());
    EXPECT_EQ(boq->GetName(), "Ausbau") << "detached";

    // A bill without a subject cannot be followed.
    class TNoSubject : public TInterfacedImpl<IAvaActiveLv> {
        ComPtr<IAvaLvRecord> LvRecord() override { return nullptr; }
    };
    // This bill does not offer ISubject. Attaching and detaching both need that interface and
    // throw the cast error instead of silently following nothing.
    embedding.TransferRecords().SetActiveLv(ComPtr<IAvaActiveLv>(new TNoSubject));
    EXPECT_THROW(boq->AttachToTransferRecords(), EIntfCastError);
    EXPECT_THROW(boq->DetachFromTransferRecords(), EIntfCastError);
}

TEST_F(GXmlValues, DestructionClearsTheMadeListsInOrderAndShowsAFailingSave)
{
    kwtest::UiRecorder ui;
    // The switch is global, so its former value is kept and put back at the end of the test. It
    // has to be on for the failing save to be shown.
    const bool showing = ShowExceptions.exchange(true);
    // Declared outside the inner block, so the spies are still alive when the destructor of the
    // BoQ information saves through them.
    std::vector<ComPtr<IAvaBroker>> brokers;
    {
        ComPtr<TAvaGXmlBoQInfo> boq(new TAvaGXmlBoQInfo);
        struct Made {
            const char* tag;
            ComPtr<IAvaInterfaceList> list;
        };
        // This array is destroyed before boq, being declared after it. The lists are then held by
        // boq alone when its destructor runs.
        const Made made[] = {{"Totals", boq->GetTotals()},           {"CostTypes", boq->GetCostTypes()},
                             {"CPVCodes", boq->GetCPVCodes()},       {"Ctlgs", boq->GetCtlgs()},
                             {"BoQBkdns", boq->GetBoQBkdns()},       {"LblUPComps", boq->GetLblUPComps()}};
        for (const Made& m : made) {
            // Only Ctlgs fails. It sits in the middle of the expected order, so the saves after it
            // show that one failure does not stop the rest.
            brokers.push_back(Spy(m.tag, std::string(m.tag) == "Ctlgs"));
            m.list->SetBroker(brokers.back().get());
            m.list->SetModified(true);
        }
        // CtlgAssigns is never read: nothing to clear.
    }
    // The order is fixed by the destructor, not by the order in which the lists were read. Totals
    // is marked as well, but no save of it is expected here.
    EXPECT_EQ(gWrapperLog, (std::vector<std::string>{"LblUPComps.Save", "BoQBkdns.Save", "Ctlgs.Save", "CPVCodes.Save",
                                              "CostTypes.Save"}));
    const auto texts = ui.Texts();
    // The failure does not leave the destructor as an exception; it is shown exactly once, with
    // the destroy tag in front of the broker's text.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(std::string(kGXmlWrapperDestroyTag) + " --> save failed"), std::string::npos) << texts[0];

    gWrapperLog.clear();
    {
        ComPtr<TAvaGXmlBoQQD> qd(new TAvaGXmlBoQQD);
        // Ctlgs is read first and yet saved second, so here too the destructor sets the order. The
        // pairs release their lists when the loop ends, before qd is destroyed.
        for (auto [tag, list] : {std::pair{"Ctlgs", qd->GetCtlgs()}, std::pair{"BoQBkdns", qd->GetBoQBkdns()}}) {
            brokers.push_back(Spy(tag));
            list->SetBroker(brokers.back().get());
            list->SetModified(true);
        }
    }
    EXPECT_EQ(gWrapperLog, (std::vector<std::string>{"BoQBkdns.Save", "Ctlgs.Save"}));
    ShowExceptions.store(showing);
}

TEST_F(GXmlValues, LabelsTakeTheirTypeFromNumberOrText)
{
    struct Case {
        TAvaGXmlLblUpCompItem* label;
        TLblUpCompType type;
        const char* text;
    };
    const std::string caption = "Lohnkosten des Titels 12";  // 24 characters
    // Owns the labels for the whole test; the table below holds plain pointers into this array.
    ComPtr<TAvaGXmlLblUpCompItem> held[] = {
        ComPtr<TAvaGXmlLblUpCompItem>(new TAvaGXmlLblUpCompItem(caption, 1)),
        ComPtr<TAvaGXmlLblUpCompItem>(new TAvaGXmlLblUpCompItem(caption, 3)),
        ComPtr<TAvaGXmlLblUpCompItem>(new TAvaGXmlLblUpCompItem(caption, 7)),
        ComPtr<TAvaGXmlLblUpCompItem>(new TAvaGXmlLblUpCompItem(caption, "pLANT")),
        ComPtr<TAvaGXmlLblUpCompItem>(new TAvaGXmlLblUpCompItem(caption, "Unknown")),
        ComPtr<TAvaGXmlLblUpCompItem>(new TAvaGXmlLblUpCompItem(caption, "")),
        ComPtr<TAvaGXmlLblUpCompItem>(new TAvaGXmlLblUpCompItem),
    };
    // The numbers 1 and 7 are not accepted and become 6, while 3 stays. Text is matched without
    // regard to case, so "pLANT" gives 4, and an empty text gives 6. A label made without
    // arguments keeps 0, which also reads as "Unknown".
    const Case cases[] = {{held[0].get(), 6, "Unknown"}, {held[1].get(), 3, "Materials"}, {held[2].get(), 6, "Unknown"},
                          {held[3].get(), 4, "Plant"},   {held[4].get(), 6, "Unknown"},   {held[5].get(), 6, "Unknown"},
                          {held[6].get(), 0, "Unknown"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.label->Getattr_Type(), c.type);
        EXPECT_EQ(c.label->Getattr_TypeAsString(), c.text);
        EXPECT_FALSE(c.label->GetModified()) << "the constructors do not mark";
    }
    // "Lohnkosten des " has 15 characters, so the cut at 20 leaves five of the next word. The
    // constructor shortens the caption itself.
    EXPECT_EQ(held[0]->GetValue(), "Lohnkosten des Titel");
    held[6]->Setattr_Type(5);
    EXPECT_EQ(held[6]->Getattr_TypeAsString(), "Miscellaneous");
    // Unlike the constructors, the setter marks the label as modified when the type changes, here
    // from 0 to 5.
    EXPECT_TRUE(held[6]->GetModified());
}

}  // namespace
}  // namespace kw

#undef KW_TEST_ALL_GETTERS_
#undef KW_TEST_GETTER_SLOT_
