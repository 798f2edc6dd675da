// The import of GAEB award files through the reference toolbox and the XML brokers against the
// floor of a plain pugixml parse of the same bytes. A generator writes each file into a private
// temporary folder:
// - award: 10,000 items by default below two lots of ten titles (three breakdown levels, three
//   catalogues, six unit-price component labels, each item with outline and detail text,
//   quantity, unit, price and its six components; about 8.7 MB), with project information and
//   its additional texts, award information with two cash discounts, an owner with address and
//   two banks, a contractor;
// - single line: the same award with a hundred items and three base64 images of about 300 KB
//   each, about 1 MB on one line, the largest shape exchange files take.
// The import is Open of the file, then loading a BoQ information and a quantity BoQ from it (the
// broker lists read the breakdown, catalogues, assignments and labels) and the project, award,
// owner and contractor objects; the floor is pugixml's load_buffer on the bytes already in memory.
// Prints both times (medians, real and CPU) and import / floor, and the heap the import holds at
// its peak beyond the peak of pugixml's own parse, in file sizes.
//   gaeb_import_bench [--kw_items=N] [benchmark options]

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "ReferenceGaebToolbox.h"
#include "TempDir.h"
#include "gaeb/c_GXmlProjectBroker.h"
#include "gaeb/c_GXmlWrapper.h"

// --- Heap in use, for the memory figures -------------------------------------------------------
// Every allocation of the program (operator new, and pugixml's through its allocation hooks) is
// counted with the size malloc gave it; Peak is the most in use at once since it was last reset.

namespace {

std::atomic<std::size_t> g_inUse{0};
std::atomic<std::size_t> g_peak{0};

void* Counted(void* AMemory)
{
    if (AMemory) {
        const std::size_t now = g_inUse.fetch_add(malloc_usable_size(AMemory), std::memory_order_relaxed) +
                                malloc_usable_size(AMemory);
        std::size_t peak = g_peak.load(std::memory_order_relaxed);
        while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
        }
    }
    return AMemory;
}

void Uncounted(void* AMemory)
{
    if (AMemory) g_inUse.fetch_sub(malloc_usable_size(AMemory), std::memory_order_relaxed);
    std::free(AMemory);
}

void* CountedMalloc(std::size_t ASize) { return Counted(std::malloc(ASize)); }

void* CountedNew(std::size_t ASize)
{
    if (void* memory = CountedMalloc(ASize ? ASize : 1)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t ASize) { return CountedNew(ASize); }
void* operator new[](std::size_t ASize) { return CountedNew(ASize); }
void operator delete(void* AMemory) noexcept { Uncounted(AMemory); }
void operator delete[](void* AMemory) noexcept { Uncounted(AMemory); }
void operator delete(void* AMemory, std::size_t) noexcept { Uncounted(AMemory); }
void operator delete[](void* AMemory, std::size_t) noexcept { Uncounted(AMemory); }

namespace {

using namespace kw;

// The heap an action holds at its peak beyond what was in use before it.
template <class F>
std::size_t PeakHeap(F AAction)
{
    const std::size_t before = g_inUse.load();
    g_peak.store(before);
    AAction();
    return g_peak.load() - before;
}

// One timed run: real time and the process's CPU time, in seconds.
struct TTime {
    double Real = 0;
    double Cpu = 0;
};

struct TCase {
    const char* Name;
    int Items;
    std::string Path;
    std::string Bytes;
    TTime Import{};  // medians of the runs
    TTime Floor{};
    std::size_t ImportHeap = 0;  // bytes at the peak
    std::size_t FloorHeap = 0;
};

int g_items = 10000;
std::vector<TCase> g_cases;

constexpr int kLots = 2;
constexpr int kTitlesPerLot = 10;
constexpr int kSingleLineItems = 100;
constexpr int kImages = 3;
constexpr std::size_t kImageBytes = 225 * 1024;  // about 300 KB as base64

void Append(std::string& AOut, const char* AFormat, auto... AArgs)
{
    char buffer[1024];
    const int n = std::snprintf(buffer, sizeof buffer, AFormat, AArgs...);
    AOut.append(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

// ABytes pseudo-random bytes (a picture compresses no better) as base64 on one line.
std::string Base64Image(std::size_t ABytes, std::uint32_t ASeed)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((ABytes + 2) / 3 * 4);
    std::uint32_t state = ASeed;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) & 0xFFFFFFu;
    };
    for (std::size_t i = 0; i < ABytes; i += 3) {
        const std::uint32_t group = next();
        for (int k = 3; k >= 0; --k) text += kDigits[(group >> (6 * k)) & 0x3F];
    }
    return text;
}

// The award; AImages base64 pictures go into the detail texts of the first items. With
// ASingleLine the file holds no line break.
std::string GenerateAward(int AItems, int AImages, bool ASingleLine)
{
    std::string x;
    x.reserve(static_cast<std::size_t>(AItems) * 900 + static_cast<std::size_t>(AImages) * kImageBytes * 2 + 4096);
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA86/3.2\">\n"
         "<GAEBInfo><Version>3.2</Version><Date>2026-12-01</Date><ProgSystem>Generator</ProgSystem></GAEBInfo>\n"
         "<PrjInfo><NamePrj>Bench</NamePrj><LblPrj>Generated award</LblPrj><Descrip>Generated project</Descrip>"
         "<Cur>EUR</Cur><CurLbl>Euro</CurLbl><BidCommPerm>Yes</BidCommPerm><AlterBidPerm>No</AlterBidPerm>"
         "<AddText><OutlineAddText><p>Zufahrt</p></OutlineAddText><DetailAddText><p>Zufahrt nur \xC3\xBC" "ber die "
         "Nordstra\xC3\x9F" "e.</p><p>Baustrom bauseits.</p></DetailAddText></AddText>"
         "<AddText><DetailAddText><p>Arbeitszeiten 7 bis 18 Uhr.</p></DetailAddText></AddText>"
         "<UPFracDig>2</UPFracDig></PrjInfo>\n"
         "<Award><DP>86</DP><AwardInfo><BoQID>8e7c5b9a-1f2d-4c3b-9a8e-7d6c5b4a3f21</BoQID><Cat>OpenProc</Cat>"
         "<Cur>EUR</Cur><CurLbl>Euro</CurLbl><BidDate>2026-12-10</BidDate><OpenDate>2026-12-11</OpenDate>"
         "<OpenTime>10:30:00Z</OpenTime><SubmLoc>Rathaus</SubmLoc><CnstStart>2027-03-01</CnstStart>"
         "<CnstEnd>2027-06-30</CnstEnd><ContrNo>V-17</ContrNo><WarrDur>5</WarrDur><WarrUnit>Years</WarrUnit>"
         "<PerformPcnt>5.0</PerformPcnt><WarrantPcnt>3.5</WarrantPcnt>"
         "<CashDiscount><CashDiscDays><TypeOfDays>calendar days</TypeOfDays><Days>14</Days></CashDiscDays>"
         "<DiscountPcnt>2.0</DiscountPcnt></CashDiscount>"
         "<CashDiscount><CashDiscDate>2027-01-31</CashDiscDate><DiscountPcnt>1.25</DiscountPcnt></CashDiscount>"
         "</AwardInfo>\n"
         "<OWN><Address><Name1>Stadt Musterhausen</Name1><Name2>Tiefbauamt</Name2><Street>Marktplatz 1</Street>"
         "<PCode>12345</PCode><City>Musterhausen</City><Country>DE</Country><Phone>+49 1234 5678</Phone>"
         "<Bank><LblBank>Sparkasse</LblBank><BIC>SPKADE2MXXX</BIC><IBAN>DE02120300000000202051</IBAN></Bank>"
         "<Bank><LblBank>Volksbank</LblBank><BRNo>10090000</BRNo><AcctNo>1234567</AcctNo></Bank></Address>"
         "<AwardNo>2026-17</AwardNo><CntryType>EEA</CntryType><CntryName>DE</CntryName></OWN>\n"
         "<CTR><Address><Name1>Pflasterbau Muster GmbH</Name1><City>Beispielstadt</City></Address>"
         "<AcctsPayNo>K-4711</AcctsPayNo><BidderNo>B-17</BidderNo><SectorType>Crafts</SectorType></CTR>\n"
         "<BoQ ID=\"B1\"><BoQInfo>"
         "<Name>Bench award</Name><LblBoQ>Generated bill of quantities</LblBoQ><Date>2026-12-01</Date>"
         "<OutlCompl>AllTxt</OutlCompl>\n"
         "<BoQBkdn><Type>Lot</Type><LblBoQBkdn>Los</LblBoQBkdn><Length>1</Length><Num>Yes</Num>"
         "<Alignment>right</Alignment></BoQBkdn>\n"
         "<BoQBkdn><Type>BoQLevel</Type><LblBoQBkdn>Titel</LblBoQBkdn><Length>2</Length><Num>Yes</Num>"
         "<Alignment>right</Alignment></BoQBkdn>\n"
         "<BoQBkdn><Type>Item</Type><LblBoQBkdn>Position</LblBoQBkdn><Length>4</Length><Num>Yes</Num>"
         "<Alignment>right</Alignment></BoQBkdn>\n<NoUPComps>6</NoUPComps>\n"
         "<LblUPComp1 Type=\"Wages\">Lohn</LblUPComp1><LblUPComp2 Type=\"Materials\">Stoffe</LblUPComp2>"
         "<LblUPComp3 Type=\"Plant\">Ger\xC3\xA4te</LblUPComp3><LblUPComp4 Type=\"Miscellaneous\">Sonstiges</LblUPComp4>"
         "<LblUPComp5 Type=\"Miscellaneous\">Nachunternehmer</LblUPComp5><LblUPComp6>Fracht</LblUPComp6>\n"
         "<Ctlg><CtlgID>KG</CtlgID><CtlgType>cost group DIN 276-06</CtlgType><CtlgName>Kostengruppen</CtlgName></Ctlg>"
         "<Ctlg><CtlgID>ORT</CtlgID><CtlgType>locality</CtlgType><CtlgName>Bauteile</CtlgName></Ctlg>"
         "<Ctlg><CtlgID>GEW</CtlgID><CtlgType>work category</CtlgType><CtlgName>Gewerke</CtlgName></Ctlg>\n"
         "<Totals><Total>0.00</Total></Totals></BoQInfo>\n<BoQBody>\n";
    const int perTitle = std::max(1, (AItems + kLots * kTitlesPerLot - 1) / (kLots * kTitlesPerLot));
    int item = 0;
    for (int lot = 1; lot <= kLots && item < AItems; ++lot) {
        Append(x, "<BoQCtgy RNoPart=\"%d\"><LblTx><p><span>Los %d</span></p></LblTx><BoQBody>\n", lot, lot);
        for (int title = 1; title <= kTitlesPerLot && item < AItems; ++title) {
            Append(x, "<BoQCtgy RNoPart=\"%02d\"><LblTx><p><span>Titel %d.%d</span></p></LblTx><BoQBody><Itemlist>\n",
                   title, lot, title);
            for (int i = 1; i <= perTitle && item < AItems; ++i, ++item) {
                const double qty = 1.0 + (item % 997) * 0.25;
                const double up = 10.0 + (item % 389) * 0.5;
                Append(x,
                       "<Item ID=\"I%d\" RNoPart=\"%04d\"><Qty>%.3f</Qty><QU>m2</QU><UP>%.2f</UP>"
                       "<UPComp1>%.2f</UPComp1><UPComp2>%.2f</UPComp2><UPComp3>%.2f</UPComp3>"
                       "<UPComp4>%.2f</UPComp4><UPComp5>%.2f</UPComp5><UPComp6>%.2f</UPComp6><IT>%.2f</IT>\n",
                       item, i * 10, qty, up, up * 0.4, up * 0.3, up * 0.1, up * 0.1, up * 0.05, up * 0.05, qty * up);
                Append(x,
                       "<CtlgAssign><CtlgID>KG</CtlgID><CtlgCode>%d</CtlgCode></CtlgAssign>"
                       "<CtlgAssign><CtlgID>ORT</CtlgID><CtlgCode>B%d</CtlgCode></CtlgAssign>\n",
                       300 + item % 100, item % 40);
                Append(x,
                       "<Description><CompleteText><OutlineText><OutlTxt><TextOutlTxt><span>Position %d: "
                       "Betonpflaster verlegen</span></TextOutlTxt></OutlTxt></OutlineText>\n<DetailTxt><Text>"
                       "<p><span>Betonpflaster 20/10/8 cm im Sandbett verlegen, Fugen mit Brechsand "
                       "verf\xC3\xBCllen und abr\xC3\xBCtteln. Randsteine nach Plan setzen.</span></p>"
                       "<p><span>Abrechnung nach verlegter Fl\xC3\xA4" "che, Aussparungen unter 1 m2 werden "
                       "\xC3\xBC" "bermessen. Bettung 4 cm, Unterlage bauseits.</span></p>",
                       item + 1);
                if (item < AImages) {
                    Append(x, "<p><image Name=\"Detail%d.png\" Type=\"png\">", item + 1);
                    x += Base64Image(kImageBytes, static_cast<std::uint32_t>(item + 1));
                    x += "</image></p>";
                }
                x += "</Text></DetailTxt></CompleteText></Description></Item>\n";
            }
            x += "</Itemlist></BoQBody></BoQCtgy>\n";
        }
        x += "</BoQBody></BoQCtgy>\n";
    }
    x += "</BoQBody></BoQ></Award></GAEB>\n";
    if (ASingleLine) std::erase(x, '\n');
    return x;
}

double Seconds(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

void Load(IAvaPersistentInterface* AValue, IGXmlDispatch* AToolbox)
{
    AValue->SetData(AToolbox);
    AValue->SetLoadFormat(TAvaLoadFormat::alfGXml);
    AValue->Load();
}


// The value objects of one import, each loaded from the toolbox's document.
struct TImported {
    ComPtr<TAvaGXmlBoQInfo> Info{new TAvaGXmlBoQInfo};
    ComPtr<TAvaGXmlBoQQD> Quantities{new TAvaGXmlBoQQD};
    ComPtr<TAvaGXmlPrjInfo> Project{new TAvaGXmlPrjInfo};
    ComPtr<TAvaGXmlAwardInfo> Award{new TAvaGXmlAwardInfo};
    ComPtr<TAvaGXmlOWN> Owner{new TAvaGXmlOWN};
    ComPtr<TAvaGXmlCTR> Contractor{new TAvaGXmlCTR};

    void Load(const TReferenceGaebToolbox& AToolbox)
    {
        ::Load(Info.get(), AToolbox.BoQInfo().get());
        ::Load(Quantities.get(), AToolbox.BoQQD().get());
        ::Load(Project.get(), AToolbox.PrjInfo().get());
        ::Load(Award.get(), AToolbox.AwardInfo().get());
        ::Load(Owner.get(), AToolbox.OWN().get());
        ::Load(Contractor.get(), AToolbox.CTR().get());
    }

    // Empty when everything the generator wrote arrived, else what is missing.
    const char* Missing() const
    {
        if (Info->GetBoQBkdns()->GetCount() != 3 || Info->GetLblUPComps()->GetCount() != 6 ||
            Info->GetCtlgs()->GetCount() != 3 || Quantities->GetBoQBkdns()->GetCount() != 3)
            return "the award was not read";
        if (Project->GetAddTexts()->GetCount() != 2 || Award->GetCashDiscounts()->GetCount() != 2 ||
            Owner->GetAddress()->GetBanks()->GetCount() != 2 || Contractor->GetAddress()->GetName1_Empty())
            return "the project, award and parties were not read";
        return "";
    }
};

double Median(std::vector<double> ATimes)
{
    std::sort(ATimes.begin(), ATimes.end());
    return ATimes.empty() ? 0 : ATimes[ATimes.size() / 2];
}

TTime Median(const std::vector<TTime>& ATimes)
{
    std::vector<double> real;
    std::vector<double> cpu;
    for (const TTime& t : ATimes) {
        real.push_back(t.Real);
        cpu.push_back(t.Cpu);
    }
    return {Median(real), Median(cpu)};
}

// Real and CPU time since it was made.
class TStopwatch {
public:
    TTime Elapsed() const
    {
        return {Seconds(FReal), static_cast<double>(std::clock() - FCpu) / CLOCKS_PER_SEC};
    }

private:
    std::chrono::steady_clock::time_point FReal = std::chrono::steady_clock::now();
    std::clock_t FCpu = std::clock();
};

// The floor, timed; the document goes outside the timing.
TTime TimeFloor(const TCase& ACase, benchmark::State& state)
{
    const TStopwatch watch;
    auto document = std::make_unique<pugi::xml_document>();
    const auto result = document->load_buffer(ACase.Bytes.data(), ACase.Bytes.size());
    const TTime time = watch.Elapsed();
    if (!result) state.SkipWithError("pugixml refused the award");
    return time;
}

// The import, timed; the value objects and the document go outside the timing.
TTime TimeImport(const TCase& ACase, benchmark::State& state)
{
    const TStopwatch watch;
    auto toolbox = std::make_unique<TReferenceGaebToolbox>();
    toolbox->Open(ACase.Path);
    auto imported = std::make_unique<TImported>();
    imported->Load(*toolbox);
    const TTime time = watch.Elapsed();
    if (*imported->Missing()) state.SkipWithError(imported->Missing());
    return time;
}

// Each iteration runs the floor and then the import, so that load on the machine falls on both
// alike; the figures are the medians. Both run warm: the first, untimed runs bring the file into
// the page cache and the heap to its size (a first run in a fresh process also pays for touching
// its memory the first time, the buffer and the nodes on both sides), and their peaks are the
// heap figures.
void BM_ImportAgainstFloor(benchmark::State& state, TCase* ACase)
{
    TReferenceEmbedding embedding;  // the day codes of dates
    AvaCommonDataMapperResetForTests();
    if (!GXmlWrapperInitialization()) state.SkipWithError("the brokers were not registered");
    ACase->FloorHeap = PeakHeap([&] { TimeFloor(*ACase, state); });
    ACase->ImportHeap = PeakHeap([&] { TimeImport(*ACase, state); });
    std::vector<TTime> floors;
    std::vector<TTime> imports;
    for (auto _ : state) {
        floors.push_back(TimeFloor(*ACase, state));
        imports.push_back(TimeImport(*ACase, state));
        state.SetIterationTime(imports.back().Real);
    }
    ACase->Floor = Median(floors);
    ACase->Import = Median(imports);
    state.counters["floor_ms"] = ACase->Floor.Real * 1e3;
    state.counters["import_ms"] = ACase->Import.Real * 1e3;
    state.counters["ratio"] = ACase->Import.Real / ACase->Floor.Real;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ACase->Bytes.size()));
    AvaCommonDataMapperResetForTests();
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kw_items=", 11) == 0)
            g_items = std::max(1, std::atoi(argv[i] + 11));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    pugi::set_memory_management_functions(CountedMalloc, Uncounted);
    kwtest::TempDir folder;
    g_cases.reserve(2);
    g_cases.push_back({"award", g_items, folder.file("award.X86"), GenerateAward(g_items, 0, false)});
    g_cases.push_back(
        {"single_line", kSingleLineItems, folder.file("images.X86"), GenerateAward(kSingleLineItems, kImages, true)});
    for (TCase& c : g_cases) {
        kwtest::WriteFileBytes(c.Path, c.Bytes);
        benchmark::RegisterBenchmark((std::string("gaeb_import/") + c.Name).c_str(), BM_ImportAgainstFloor, &c)
            ->Iterations(21)
            ->UseManualTime();
    }
    ShowExceptions.store(false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    for (const TCase& c : g_cases) {
        if (c.Import.Real <= 0 || c.Floor.Real <= 0) continue;
        const double size = static_cast<double>(c.Bytes.size());
        std::printf("%s, %d items, %.1f MB: import %.1f ms, pugixml floor %.1f ms; import / floor = %.2f "
                    "(target <= 3.0)\n"
                    "  in CPU time: import %.1f ms, floor %.1f ms; import / floor = %.2f\n"
                    "  heap at the peak: import %.1f MB, pugixml %.1f MB; above pugixml's own %.2f x the file "
                    "(target <= 3)\n",
                    c.Name, c.Items, size / 1e6, c.Import.Real * 1e3, c.Floor.Real * 1e3, c.Import.Real / c.Floor.Real,
                    c.Import.Cpu * 1e3, c.Floor.Cpu * 1e3, c.Floor.Cpu > 0 ? c.Import.Cpu / c.Floor.Cpu : 0.0,
                    static_cast<double>(c.ImportHeap) / 1e6, static_cast<double>(c.FloorHeap) / 1e6,
                    (static_cast<double>(c.ImportHeap) - static_cast<double>(c.FloorHeap)) / size);
    }
    return 0;
}
