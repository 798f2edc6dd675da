// Example embedding program of the data framework: what a program that links the framework
// does, step by step, through the reference embedding. It starts the framework's units,
// installs the embedding's hooks, makes a project folder with its databases, writes two bills
// of quantities (structure, sections, positions, their descriptions and texts, measurements)
// numbered by the tables, reads one back by key and walks its tree, loads a GAEB award file
// into the exchange value objects, deletes a bill through its cascade, and runs the integrity
// pass (the tables' checks of their records, each database's check of its key file). Each step
// prints a line with its counts and its time.
//
// Usage: bill_example <empty work folder> <GAEB award file>
// Everything it writes stays inside the work folder; the caller removes it. The exit code is
// 0 when every step found what it wrote, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Clock.h"
#include "FileLib.h"
#include "Folders.h"
#include "FrameworkStartup.h"
#include "GlobalDatabases.h"
#include "PrivateProfile.h"
#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "ReferenceGaebToolbox.h"
#include "SystemNames.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Lv.h"
#include "bill/tb_LvBeschr.h"
#include "bill/tb_LvBg.h"
#include "bill/tb_Struktur.h"
#include "c_AvaDBType.h"
#include "c_RegisterTableProvider.h"
#include "c_StdTbCore.h"
#include "c_syskon.h"
#include "catalogue/tb_Beschr.h"
#include "gaeb/c_GXmlWrapper.h"
#include "gaeb/c_GXmlWrapper_Project.h"
#include "std_db.h"
#include "texts/tb_Texte.h"

namespace {

using namespace kw;
using Slot = TGlobalDbSlot;

// --- small helpers ------------------------------------------------------------------------------

bool gFailed = false;

// A step that did not find what it expected: the line says so and the run fails.
void Expect(bool aHolds, const char* aWhat)
{
    if (aHolds) return;
    std::printf("   !! %s\n", aWhat);
    gFailed = true;
}

// Milliseconds since a start taken with Now().
std::int64_t Now() { return QueryPerformanceCounter(); }
double MsSince(std::int64_t aStart)
{
    return 1000.0 * static_cast<double>(QueryPerformanceCounter() - aStart) /
           static_cast<double>(QueryPerformanceFrequency());
}

std::string Utf8(std::string_view aCp1252) { return AnsiString::FromBytes(aCp1252).ToUtf8(); }

// A day code of the reference embedding (yyyymmdd) as yyyy-mm-dd.
std::string DayText(std::int32_t aDay)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", aDay / 10000, aDay / 100 % 100, aDay % 100);
    return text;
}

// The databases of the project folder: the slot each is linked to and its file name.
struct TProjectDb {
    Slot DbSlot;
    const char* FileName;
};
constexpr TProjectDb kProjectDbs[] = {
    {Slot::GlobalDbLV, "LV"},       {Slot::GlobalDbLvEx, "LVEX"},     {Slot::GlobalDbTexte, "TEXTE"},
    {Slot::GlobalDbKat, "KAT"},     {Slot::GlobalDbTovan, "TOVAN"},   {Slot::GlobalDbAnsatz, "ANSATZ"},
};

char KindOf(Slot aSlot) { return AvaDBFileTypInfo(kGlobalDbSlots[static_cast<std::size_t>(aSlot)].Kind).Key; }

std::int32_t KindRecordLength(char aKind)
{
    for (const TEmbKindRecordLength& line : kEmbKindRecordLengths)
        if (line.Kind == aKind) return line.RecordLength;
    return kEmbDefaultRecordLength;
}

// A table object of the class on the slot's database, as the table registry describes it.
template <class TTable>
class TTableOn {
public:
    TTableOn(Slot aSlot, const TStdTBClassInfo& aClass, char aLetter, std::int32_t aRecLen = TTable::kRecLen)
        : FTable(aClass.Create(GlobalDb(aSlot), aLetter, KindRecordLength(KindOf(aSlot)), aRecLen))
    {
    }
    TTable* operator->() const { return static_cast<TTable*>(FTable.get()); }

    // Inserts the record; a null Id is numbered by the table (the next free one), any other
    // Id is kept. The Id written, or DK_L_NULL when the write failed.
    template <class TRecord>
    std::int32_t Insert(TRecord& r)
    {
        std::vector<std::uint8_t> fresh(sizeof r);
        (*this)->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);  // the header only
        const string255 key = (*this)->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        if ((*this)->LastError() != 0 || key.empty()) return DK_L_NULL;
        return KeyToInt(key);
    }

private:
    static std::int32_t KeyToInt(const string255& aKey)
    {
        const std::string text(aKey.bytes().substr(0, 11));
        return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
    }
    TOwnedTable FTable;
};

// Calls aVisit with a table object of every table the registry names in each project database.
template <class TVisit>
void ForEachProjectTable(TVisit aVisit)
{
    for (const TProjectDb& d : kProjectDbs) {
        const char kind = KindOf(d.DbSlot);
        for (const TReferenceTableEntry& row : ReferenceTableRows()) {
            if (row.DbKind != kind || !row.TableClass || !row.TableClass->Create) continue;
            TOwnedTable table(row.TableClass->Create(GlobalDb(d.DbSlot), row.TableLetter, KindRecordLength(kind),
                                                     row.RecordLength));
            if (TStdTbCore* core = StdTbCoreOf(table.get())) aVisit(*core, row);
        }
    }
}

// The number of records of every table of the open project databases, by table class name.
std::map<std::string, std::int32_t> CountRecords()
{
    std::map<std::string, std::int32_t> counts;
    ForEachProjectTable([&](TStdTbCore& aTable, const TReferenceTableEntry& aRow) {
        const string255 all{};
        const std::int32_t n = aTable.GetRecCount(nullptr, '1', all);
        if (n > 0) counts[aRow.TableClass->ClassName] += n;
    });
    return counts;
}

std::int32_t Total(const std::map<std::string, std::int32_t>& aCounts)
{
    std::int32_t n = 0;
    for (const auto& [name, count] : aCounts) n += count;
    return n;
}

// --- the bill -----------------------------------------------------------------------------------

struct TSectionPlan {
    const char* Title;
    std::vector<std::pair<const char*, double>> Positions;  // short text, quantity
};

// One bill as written: the Ids the tables gave.
struct TWrittenBill {
    std::int32_t Id = DK_L_NULL;
    std::vector<std::int32_t> Sections;
    std::vector<std::int32_t> Positions;
    std::vector<std::int32_t> Descriptions;
    std::vector<std::int32_t> Measurements;
    std::int32_t StructureEntries = 0;
    std::int32_t Texts = 0;
    double Quantity = 0.0;
};

// A one-line text of kind aKind (language 1) of the object aOwner; whether it was written.
bool WriteText(std::int32_t aOwner, char aKind, const std::string& aText)
{
    TTableOn<TTbTexte> texts(Slot::GlobalDbTexte, kTTbTexteClass, kTbTexteLetter);
    auto t = InitialRecord<TTexteRecord>();
    t.IdBezug = aOwner;
    t.KzBezug = aKind;
    t.Sprache = 1;
    t.LfdNr = 1;
    t.Text = AnsiString::FromUtf8(aText);
    return texts.Insert(t) != DK_L_NULL;
}

// A description in the project's catalogue database with its short text ('K'); the Id the
// table gave.
std::int32_t WriteDescription(const char* aText, TWrittenBill& aBill)
{
    TTableOn<TTbBeschr> descriptions(Slot::GlobalDbKat, kTTbBeschrClass, kTbBeschrLetter);
    auto d = InitialRecord<TBeschrRecord>();
    d.SzKat = 1;
    const std::int32_t id = descriptions.Insert(d);
    aBill.Descriptions.push_back(id);
    if (WriteText(id, 'K', aText)) ++aBill.Texts;
    return id;
}

// Writes the bill numbered aNumber with its name as short text ('1'), its sections and
// positions (each with a description and its text), their places in the bill's tree and two
// measurements per position. Positions are numbered from aFirstPosition on: sections and
// positions share the tree's key, so their Ids must not meet.
TWrittenBill WriteBill(const char* aNumber, const char* aName, const std::vector<TSectionPlan>& aPlan,
                       std::int32_t aFirstPosition)
{
    TWrittenBill bill;
    TTableOn<TTbLV> bills(Slot::GlobalDbLV, kTTbLVClass, 'A', kTbLvRecLen);
    auto header = InitialRecord<t_Lv_DB_VERSION_201601>();
    header.LBNr = AnsiString::FromUtf8(aNumber);
    bill.Id = bills.Insert(header);

    if (WriteText(bill.Id, 'L', std::string("Leistungsverzeichnis ") + aName)) ++bill.Texts;

    TTableOn<TTbLvBg> sections(Slot::GlobalDbLV, kTTbLvBgClass, kTbLvBgLetter);
    TTableOn<TTbLvBeschr> positions(Slot::GlobalDbLV, kTTbLvBeschrClass, kTbLvBeschrLetter);
    TTableOn<TTbStruktur> structure(Slot::GlobalDbLV, kTTbStrukturClass, kTbStrukturLetter);
    TTableOn<TTbAufmass> measurements(Slot::GlobalDbLvEx, kTTbAufmassClass, kTbAufmassLetter);
    std::int32_t runningNumber = 0;
    // The entry of a section (at the root) or a position (below its section) in the tree.
    const auto place = [&](std::int32_t aParent, std::int32_t aSectionNumber, std::int32_t aPositionNumber,
                           std::int32_t aId, char aKind) {
        auto entry = InitialRecord<TStrukturRecord>();
        entry.IdLv = bill.Id;
        entry.LfdNr = ++runningNumber;
        entry.ZuBg = aParent;
        entry.SzBg = aSectionNumber;
        entry.SzPos = aPositionNumber;
        entry.IdBgBeschr = aId;
        entry.KzBgBeschr = aKind;
        if (structure.Insert(entry) != DK_L_NULL) ++bill.StructureEntries;
    };
    std::int32_t sectionNumber = 0;
    for (const TSectionPlan& plan : aPlan) {
        auto section = InitialRecord<TLvBgRecord>();
        section.KurzText1 = AnsiString::FromUtf8(plan.Title);
        section.IDBeschr = WriteDescription(plan.Title, bill);
        const std::int32_t sectionId = sections.Insert(section);
        bill.Sections.push_back(sectionId);

        place(kStrukturRoot, ++sectionNumber, 0, sectionId, kStrukturSection);

        std::int32_t positionNumber = 0;
        for (const auto& [text, quantity] : plan.Positions) {
            auto position = InitialRecord<TLvBeschrRecord>();
            // The first position of the bill gets its Id handed in; the others take the next.
            if (bill.Positions.empty()) position.Id = aFirstPosition;
            position.KurzText1 = AnsiString::FromUtf8(text);
            position.IDBeschr = WriteDescription(text, bill);
            const std::int32_t positionId = positions.Insert(position);
            bill.Positions.push_back(positionId);

            place(sectionId, sectionNumber, ++positionNumber * 10, positionId, 'P');

            // Two measured parts of the quantity.
            for (const double part : {quantity * 0.75, quantity * 0.25}) {
                auto m = InitialRecord<TAufmassRecord>();
                m.IDLvBeschr = positionId;
                m.Wert = part;
                bill.Measurements.push_back(measurements.Insert(m));
                bill.Quantity += part;
            }
        }
    }
    return bill;
}

std::string Range(const std::vector<std::int32_t>& aIds)
{
    if (aIds.empty()) return "none";
    return std::to_string(aIds.front()) + "-" + std::to_string(aIds.back());
}

// Every record the bill was written with.
std::int32_t Records(const TWrittenBill& aBill)
{
    return 1 + aBill.Texts + aBill.StructureEntries +
           static_cast<std::int32_t>(aBill.Sections.size() + aBill.Positions.size() + aBill.Descriptions.size() +
                                     aBill.Measurements.size());
}

bool AllNumbered(const TWrittenBill& aBill)
{
    for (const auto* ids : {&aBill.Sections, &aBill.Positions, &aBill.Descriptions, &aBill.Measurements})
        for (const std::int32_t id : *ids)
            if (id == DK_L_NULL) return false;
    return aBill.Id != DK_L_NULL;
}

const std::vector<TSectionPlan> kSchoolyard = {
    {"Erdarbeiten",
     {{"Oberboden abtragen", 320.0}, {"Boden lösen, laden", 180.0}, {"Planum herstellen", 540.0},
      {"Frostschutzschicht", 150.0}}},
    {"Pflasterarbeiten",
     {{"Betonpflaster 8 cm", 410.0}, {"Rasenfugenpflaster", 95.0}, {"Bordsteine setzen", 130.0},
      {"Rinnen setzen", 60.0}, {"Pflaster schneiden", 44.0}}},
    {"Pflanzarbeiten",
     {{"Oberboden andecken", 210.0}, {"Bäume pflanzen", 6.0}, {"Sträucher pflanzen", 85.0}}},
};
const std::vector<TSectionPlan> kSportsGround = {
    {"Laufbahn", {{"Kunststoffbelag erneuern", 420.0}, {"Linierung", 1.0}}},
    {"Rasen", {{"Rasen vertikutieren", 6800.0}, {"Rasen nachsäen", 6800.0}}},
};

// --- the steps ----------------------------------------------------------------------------------

// The installation the framework's settings look for: the system folder with its machine and
// user folders, and the product ini of the common settings naming it, as an installer leaves
// them.
bool Install(TReferenceEmbedding& aEmbedding, const std::string& aFolder)
{
    const std::int64_t start = Now();
    const std::string system = aFolder + "/system/";
    const std::string machine = GetComputerName().value_or("WS1");
    const std::string user = GetUserName().value_or("user");
    for (const std::string& sub : {std::string("SYS"), "MACHINE/" + machine, "USER/" + user,
                                   std::string("USER/Standard User"), std::string("USER/Vorgabe")}) {
        if (!fileForceDirectories(system + sub)) {
            std::printf("cannot make the system folder %s\n", (system + sub).c_str());
            return false;
        }
    }
    TReferenceModulOptions& options = aEmbedding.Information().Options();
    const std::string productIni = GetKnownFolder(TKnownFolder::CommonAppData) + "/" + options.ProductIniName;
    const std::string section = options.VersionSectionPrefix + std::to_string(kSyskonVersion) + ".0";
    const std::size_t slash = productIni.rfind('/');
    if (!fileForceDirectories(productIni.substr(0, slash)) ||
        ProfileWriteString(productIni, section, std::string(kProductIniSystemPathKey), system) != 0) {
        std::printf("cannot write the product ini %s\n", productIni.c_str());
        return false;
    }
    std::printf("installation made for %s on %s in %.0f ms\n", user.c_str(), machine.c_str(), MsSince(start));
    return true;
}

bool OpenProject(TReferenceEmbedding& aEmbedding, const std::string& aFolder)
{
    const std::int64_t start = Now();
    const std::string folder = aFolder + "/project/";
    if (!fileForceDirectories(folder)) {
        std::printf("cannot make the project folder %s\n", folder.c_str());
        return false;
    }
    std::string names;
    for (const TProjectDb& d : kProjectDbs) {
        if (!aEmbedding.OpenGlobalDb(d.DbSlot, folder, d.FileName)) {
            std::printf("cannot open the database %s in %s\n", d.FileName, folder.c_str());
            return false;
        }
        names += names.empty() ? "" : ", ";
        names += d.FileName;
    }
    std::printf("project folder made with %zu databases (%s) in %.0f ms\n", std::size(kProjectDbs), names.c_str(),
                MsSince(start));
    return true;
}

void PrintWritten(const char* aName, const TWrittenBill& b, double aMs)
{
    std::printf("bill %d \"%s\" written in %.0f ms: %zu sections, %zu positions, %d structure entries, "
                "%zu descriptions, %d texts, %zu measurements\n",
                b.Id, aName, aMs, b.Sections.size(), b.Positions.size(), b.StructureEntries, b.Descriptions.size(),
                b.Texts, b.Measurements.size());
    std::printf("  numbered by the tables: sections %s, positions %s, descriptions %s, measurements %s\n",
                Range(b.Sections).c_str(), Range(b.Positions).c_str(), Range(b.Descriptions).c_str(),
                Range(b.Measurements).c_str());
    Expect(AllNumbered(b), "a record got no number");
    Expect(b.StructureEntries == static_cast<std::int32_t>(b.Sections.size() + b.Positions.size()),
           "a structure entry was not written");
}

// Reads every position of the bill by its Id and its measurements by the position's key.
void ReadBack(const TWrittenBill& aBill)
{
    const std::int64_t start = Now();
    TTableOn<TTbLvBeschr> positions(Slot::GlobalDbLV, kTTbLvBeschrClass, kTbLvBeschrLetter);
    TTableOn<TTbAufmass> measurements(Slot::GlobalDbLvEx, kTTbAufmassClass, kTbAufmassLetter);
    std::size_t found = 0;
    std::size_t measured = 0;
    double quantity = 0.0;
    for (const std::int32_t id : aBill.Positions) {
        TLvBeschrRecord p{};
        if (positions->GetRec(&p, '1', IdKey(id)) != 0 || p.Id != id) continue;
        ++found;
        TAufmassRecord m{};
        const string255 owner = IdKey(id);
        for (string255 key = measurements->GetFirstKey(&m, '2', '2', owner, true); !key.empty();
             key = measurements->GetNextKey(&m, '2', '2', owner, true)) {
            ++measured;
            quantity += m.Wert;
        }
    }
    std::printf("read back by key in %.0f ms: %zu of %zu positions, %zu measurements, quantity %.1f\n",
                MsSince(start), found, aBill.Positions.size(), measured, quantity);
    Expect(found == aBill.Positions.size() && measured == aBill.Measurements.size(),
           "a position or a measurement was not found by its key");
    Expect(quantity == aBill.Quantity, "the measured quantity differs from the one written");
}

// Walks the bill's tree: its sections in their order (index '3': bill, kind, place), and below
// each section its positions in theirs (index '4': bill, parent section, place).
void Walk(const TWrittenBill& aBill)
{
    const std::int64_t start = Now();
    TTableOn<TTbStruktur> structure(Slot::GlobalDbLV, kTTbStrukturClass, kTbStrukturLetter);
    TTableOn<TTbStruktur> children(Slot::GlobalDbLV, kTTbStrukturClass, kTbStrukturLetter);
    TTableOn<TTbLvBg> sections(Slot::GlobalDbLV, kTTbLvBgClass, kTbLvBgLetter);
    const std::string bill(IdKey(aBill.Id).bytes());
    std::int32_t entries = 0;
    std::size_t sectionCount = 0;
    std::string line;
    TStrukturRecord e{};
    const string255 sectionsOfBill = string255::FromBytes(bill + kStrukturSection);
    for (string255 key = structure->GetFirstKey(&e, '3', '3', sectionsOfBill, true); !key.empty();
         key = structure->GetNextKey(&e, '3', '3', sectionsOfBill, true)) {
        ++entries;
        TLvBgRecord s{};
        const std::string title = sections->GetRec(&s, '1', IdKey(e.IdBgBeschr)) == 0 ? Utf8(s.KurzText1.bytes()) : "?";
        int positions = 0;
        TStrukturRecord c{};
        const string255 below = string255::FromBytes(bill + std::string(IdKey(e.IdBgBeschr).bytes()));
        for (string255 child = children->GetFirstKey(&c, '4', '4', below, true); !child.empty();
             child = children->GetNextKey(&c, '4', '4', below, true))
            ++positions;
        entries += positions;
        char number[24];
        std::snprintf(number, sizeof number, "%02zu ", ++sectionCount);
        line += (line.empty() ? "" : ", ") + std::string(number) + title + " (" + std::to_string(positions) + ")";
    }
    std::printf("walked bill %d's tree in %.0f ms: %d entries: %s\n", aBill.Id, MsSince(start), entries,
                line.c_str());
    Expect(entries == aBill.StructureEntries && sectionCount == aBill.Sections.size(),
           "the walk did not meet every entry of the tree");
}

// Loads the award file into the value objects of the bill, the project, the award and the
// owner, as the exchange brokers read it.
void LoadAward(const std::string& aFile)
{
    const std::int64_t start = Now();
    TReferenceGaebToolbox toolbox;
    toolbox.Open(aFile);
    const auto load = [](IAvaPersistentInterface* AValue, IGXmlDispatch* AToolbox) {
        AValue->SetData(AToolbox);
        AValue->SetLoadFormat(TAvaLoadFormat::alfGXml);
        AValue->Load();
    };
    ComPtr<TAvaGXmlBoQInfo> boq(new TAvaGXmlBoQInfo);
    load(boq.get(), toolbox.BoQInfo().get());
    ComPtr<TAvaGXmlPrjInfo> project(new TAvaGXmlPrjInfo);
    load(project.get(), toolbox.PrjInfo().get());
    ComPtr<TAvaGXmlAwardInfo> award(new TAvaGXmlAwardInfo);
    load(award.get(), toolbox.AwardInfo().get());
    ComPtr<TAvaGXmlOWN> owner(new TAvaGXmlOWN);
    load(owner.get(), toolbox.OWN().get());
    const ComPtr<IAvaGXml320Address> address = owner->GetAddress();
    std::printf("GAEB award loaded in %.0f ms: bill \"%s\" (%s, %d breakdown levels), project \"%s\" in %s\n",
                MsSince(start), boq->GetName().c_str(), boq->GetLblBoQ().c_str(), boq->GetBoQBkdns()->GetCount(),
                project->GetNamePrj().c_str(), project->GetCur().c_str());
    std::printf("  award %s: bids by %s, works %s to %s, %d cash discount(s); owner %s, %s %s\n",
                award->GetContrNo().c_str(), DayText(award->GetBidDate()).c_str(),
                DayText(award->GetCnstStart()).c_str(), DayText(award->GetCnstEnd()).c_str(),
                award->GetCashDiscounts()->GetCount(), address->GetName1().c_str(), address->GetPCode().c_str(),
                address->GetCity().c_str());
    Expect(!boq->GetName().empty() && !project->GetNamePrj().empty() && !address->GetName1().empty(),
           "the award file was read without its bill, project or owner");
}

// Deletes the bill through the bill table's cascade and prints what went, table by table.
void DeleteBill(const TWrittenBill& aBill, std::int32_t aKept)
{
    const auto before = CountRecords();
    const std::int64_t start = Now();
    TTableOn<TTbLV> bills(Slot::GlobalDbLV, kTTbLVClass, 'A', kTbLvRecLen);
    const bool deleted = bills->DeleteRec('1', IdKey(aBill.Id));
    const double ms = MsSince(start);
    const auto after = CountRecords();
    std::string went;
    std::int32_t gone = 0;
    for (const auto& [name, count] : before) {
        const auto it = after.find(name);
        const std::int32_t less = count - (it == after.end() ? 0 : it->second);
        if (less <= 0) continue;
        went += (went.empty() ? "" : ", ") + std::to_string(less) + " " + name;
        gone += less;
    }
    std::printf("deleted bill %d through its cascade in %.0f ms: %d records went (%s); %d records stay\n", aBill.Id,
                ms, gone, went.c_str(), Total(after));
    Expect(deleted, "the bill's delete failed");
    Expect(Total(after) == aKept, "the records left are not exactly those of the other bill");
}

// The checker an embedding program hands the tables' integrity checks: it looks each reference
// up in the table it names, tests each code against its list and reports what it finds without
// changing a record.
class TExampleDataCheck final : public TInterfacedImpl<IDataCheck> {
public:
    std::int32_t Tables = 0;
    std::int32_t Records = 0;
    std::int32_t References = 0;
    std::int32_t Codes = 0;
    std::vector<std::string> Findings;

    void Reserved3() override {}
    bool Aborted() override { return false; }
    void SetNotChecked(bool) override {}
    void Reserved6() override {}
    void SetRecordId(std::int32_t Id) override { FRecordId = Id; }
    std::string GetInfo() override { return FInfo; }
    void SetInfo(const std::string& Value) override { FInfo = Value; }
    void Reserved10() override {}
    void SetCorrected(bool) override {}
    std::int32_t GetRecordCount() override { return FRecordCount; }
    void SetRecordCount(std::int32_t Value) override { FRecordCount = Value; }
    void BeginRecord() override { ++Records; }
    void EndRecord(IAvaRecord*, TStdTB*) override {}
    void EndTable() override { ++Tables; }
    void Reserved17() override {}

    std::int32_t CheckForeignKey(const std::string& AName, std::int32_t AValue, std::int32_t ANullValue,
                                 IAvaDBType* ADBType, TStdTBClass ATableClass) override
    {
        if (AValue == ANullValue || !ADBType || !ATableClass || !ATableClass->Create) return AValue;
        ++References;
        if (!Exists(ADBType->Key(), ATableClass, AValue))
            Note(AName + " " + std::to_string(AValue) + " names no record of " + ATableClass->ClassName);
        return AValue;
    }
    char CheckCode(const std::string& AName, char AValue, char ADefault, const std::string& AValidCodes,
                   const std::string&) override
    {
        ++Codes;
        // The default is what an invalid code would become; a field without a list has nothing
        // to check. The list is "X=meaning," pairs; the code is the character before each '='.
        if (AValue == ADefault || AValidCodes.empty()) return AValue;
        for (std::size_t at = AValidCodes.find('='); at != std::string::npos; at = AValidCodes.find('=', at + 1))
            if (at > 0 && AValidCodes[at - 1] == AValue) return AValue;
        Note(AName + " '" + std::string(1, AValue) + "' is none of " + AValidCodes);
        return AValue;
    }
    std::int32_t CheckId(const std::string&, std::int32_t AValue, std::int32_t) override { return AValue; }
    bool IsNullKey(const std::string&, std::int32_t AValue, std::int32_t ANullValue) override
    {
        return AValue == ANullValue;
    }
    bool IsNullCode(const std::string&, char AValue, char ANullValue) override { return AValue == ANullValue; }

private:
    void Note(const std::string& AText) { Findings.push_back("record " + std::to_string(FRecordId) + ": " + AText); }

    // Whether a record of the class with the Id is in the project's database of the kind; a
    // kind the project has not opened counts as found (it is not this pass's to check).
    static bool Exists(char aKind, TStdTBClass aClass, std::int32_t aId)
    {
        for (const TProjectDb& d : kProjectDbs) {
            if (KindOf(d.DbSlot) != aKind) continue;
            const ComPtr<IRegisterTableProviderItem> item = RegisterTableProvider()->ItemByClass(aKind, aClass);
            if (!item) return true;
            TOwnedTable table(aClass->Create(GlobalDb(d.DbSlot), item->TableLetter(), KindRecordLength(aKind),
                                             item->RecordLength()));
            std::vector<std::uint8_t> record(static_cast<std::size_t>(item->RecordLength()));
            return StdTbCoreOf(table.get())->GetRec(record.data(), '1', IdKey(aId)) == 0;
        }
        return true;
    }

    std::int32_t FRecordId = 0;
    std::int32_t FRecordCount = 0;
    std::string FInfo;
};

// The integrity pass: the checks of every table that has record objects, over every record of
// the project databases, then each database's check of its key file against its records.
void CheckIntegrity()
{
    std::int64_t start = Now();
    ComPtr<TExampleDataCheck> check(new TExampleDataCheck);
    ForEachProjectTable(
        [&](TStdTbCore& aTable, const TReferenceTableEntry&) { aTable.CheckDataIntegrity(check.get()); });
    std::printf("integrity pass over the tables in %.0f ms: %d table(s) with record objects, %d record(s), "
                "%d references and %d codes checked, %zu findings\n",
                MsSince(start), check->Tables, check->Records, check->References, check->Codes,
                check->Findings.size());
    for (const std::string& line : check->Findings) std::printf("  %s\n", line.c_str());
    Expect(check->Findings.empty(), "the integrity pass found faults");

    start = Now();
    std::int32_t sound = 0;
    std::vector<std::string> report;
    for (const TProjectDb& d : kProjectDbs) {
        TStdDbLogList log;
        const std::int32_t rc = GlobalDb(d.DbSlot)->CheckDBEx(&log);
        if (rc == 0) ++sound;
        else report.push_back(std::string(d.FileName) + ": code " + std::to_string(rc));
        for (const std::string& line : log)
            if (line.find_first_not_of("\r\n ") != std::string::npos) report.push_back(line);
    }
    std::printf("database check in %.0f ms: %d of %zu databases sound; its report:\n", MsSince(start), sound,
                std::size(kProjectDbs));
    for (const std::string& line : report) std::printf("  %s\n", line.c_str());
    Expect(sound == static_cast<std::int32_t>(std::size(kProjectDbs)), "a database failed its check");
}

int Run(const std::string& aFolder, const std::string& aAwardFile)
{
    // Every folder the framework writes to lies inside the work folder.
    SetKnownFolder(TKnownFolder::Temp, aFolder + "/temp");
    SetKnownFolder(TKnownFolder::CommonAppData, aFolder + "/common");
    SetKnownFolder(TKnownFolder::UserData, aFolder + "/data");
    SetKnownFolder(TKnownFolder::UserConfig, aFolder + "/config");

    // The framework's units start as a library's start-up list starts them; then the
    // embedding installs its hooks, as a host does once the library is loaded.
    std::int64_t start = Now();
    TStartupList units(FrameworkSteps().data(), FrameworkSteps().size());
    if (!units.Initialize()) {
        std::printf("the framework's unit %s did not start\n", units.FailedStep());
        return 1;
    }
    std::printf("framework started: %zu units in %.0f ms\n", FrameworkSteps().size(), MsSince(start));
    {
        TReferenceEmbedding embedding;
        if (!Install(embedding, aFolder) || !OpenProject(embedding, aFolder)) {
            gFailed = true;
        } else {
            start = Now();
            const TWrittenBill schoolyard = WriteBill("2027-01", "Schulhof", kSchoolyard, 101);
            PrintWritten("Schulhof", schoolyard, MsSince(start));
            start = Now();
            const TWrittenBill sports = WriteBill("2027-02", "Sportplatz", kSportsGround, 201);
            PrintWritten("Sportplatz", sports, MsSince(start));

            ReadBack(schoolyard);
            Walk(schoolyard);
            LoadAward(aAwardFile);
            DeleteBill(schoolyard, Records(sports));
            CheckIntegrity();
        }
    }
    units.Finalize();
    std::printf("%s\n", gFailed ? "example FAILED" : "example done");
    return gFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <empty work folder> <GAEB award file>\n", argv[0]);
        return 2;
    }
    try {
        return Run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::printf("example stopped: %s\n", e.what());
        return 1;
    }
}
