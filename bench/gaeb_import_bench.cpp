// The import of a GAEB award file through the reference toolbox and the XML brokers against
// the floor of a plain pugixml parse of the same bytes. A generator writes the award (default
// 10,000 items below two lots of ten titles: three breakdown levels, three catalogues, six
// unit-price component labels, each item with outline and detail text, quantity, unit, price
// and its six components; about 8 MB; with project information and its additional texts, award
// information with two cash discounts, an owner with address and two banks, a contractor) into
// a private temporary folder. The import is Open of the file, then loading a BoQ information
// and a quantity BoQ from it (the broker lists read the breakdown, catalogues, assignments and
// labels) and the project, award, owner and contractor objects; the floor is pugixml's
// load_buffer on the bytes already in memory. Prints both times and import / floor.
//   gaeb_import_bench [--kw_items=N] [benchmark options]

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "ReferenceGaebToolbox.h"
#include "TempDir.h"
#include "gaeb/c_GXmlProjectBroker.h"
#include "gaeb/c_GXmlWrapper.h"

namespace {

using namespace kw;

int g_items = 10000;
double g_import = 0;
double g_floor = 0;
std::string g_path;
std::string g_bytes;

constexpr int kLots = 2;
constexpr int kTitlesPerLot = 10;

void Append(std::string& AOut, const char* AFormat, auto... AArgs)
{
    char buffer[1024];
    const int n = std::snprintf(buffer, sizeof buffer, AFormat, AArgs...);
    AOut.append(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

std::string GenerateAward(int AItems)
{
    std::string x;
    x.reserve(static_cast<std::size_t>(AItems) * 900 + 4096);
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
                       "\xC3\xBC" "bermessen. Bettung 4 cm, Unterlage bauseits.</span></p></Text></DetailTxt>"
                       "</CompleteText></Description></Item>\n",
                       item + 1);
            }
            x += "</Itemlist></BoQBody></BoQCtgy>\n";
        }
        x += "</BoQBody></BoQCtgy>\n";
    }
    x += "</BoQBody></BoQ></Award></GAEB>\n";
    return x;
}

void Load(IAvaPersistentInterface* AValue, IGXmlDispatch* AToolbox)
{
    AValue->SetData(AToolbox);
    AValue->SetLoadFormat(TAvaLoadFormat::alfGXml);
    AValue->Load();
}

double Seconds(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

void BM_Import(benchmark::State& state)
{
    TReferenceEmbedding embedding;  // the day codes of dates
    AvaCommonDataMapperResetForTests();
    if (!GXmlWrapperInitialization()) state.SkipWithError("the brokers were not registered");
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TReferenceGaebToolbox toolbox;
        toolbox.Open(g_path);
        ComPtr<TAvaGXmlBoQInfo> info(new TAvaGXmlBoQInfo);
        info->SetData(toolbox.BoQInfo().get());
        info->SetLoadFormat(TAvaLoadFormat::alfGXml);
        info->Load();
        ComPtr<TAvaGXmlBoQQD> quantities(new TAvaGXmlBoQQD);
        quantities->SetData(toolbox.BoQQD().get());
        quantities->SetLoadFormat(TAvaLoadFormat::alfGXml);
        quantities->Load();
        ComPtr<TAvaGXmlPrjInfo> project(new TAvaGXmlPrjInfo);
        Load(project.get(), toolbox.PrjInfo().get());
        ComPtr<TAvaGXmlAwardInfo> award(new TAvaGXmlAwardInfo);
        Load(award.get(), toolbox.AwardInfo().get());
        ComPtr<TAvaGXmlOWN> owner(new TAvaGXmlOWN);
        Load(owner.get(), toolbox.OWN().get());
        ComPtr<TAvaGXmlCTR> contractor(new TAvaGXmlCTR);
        Load(contractor.get(), toolbox.CTR().get());
        total += Seconds(t0);
        if (info->GetBoQBkdns()->GetCount() != 3 || info->GetLblUPComps()->GetCount() != 6 ||
            info->GetCtlgs()->GetCount() != 3 || quantities->GetBoQBkdns()->GetCount() != 3)
            state.SkipWithError("the award was not read");
        if (project->GetAddTexts()->GetCount() != 2 || award->GetCashDiscounts()->GetCount() != 2 ||
            owner->GetAddress()->GetBanks()->GetCount() != 2 || contractor->GetAddress()->GetName1_Empty())
            state.SkipWithError("the project, award and parties were not read");
        state.PauseTiming();
        // The value objects go outside the timing, with the toolbox's document.
        info.reset();
        quantities.reset();
        project.reset();
        award.reset();
        owner.reset();
        contractor.reset();
        state.ResumeTiming();
    }
    g_import = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_bytes.size()));
    AvaCommonDataMapperResetForTests();
}

void BM_PugixmlFloor(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pugi::xml_document document;
        const auto result = document.load_buffer(g_bytes.data(), g_bytes.size());
        total += Seconds(t0);
        if (!result) state.SkipWithError("pugixml refused the award");
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    g_floor = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_bytes.size()));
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
    kwtest::TempDir folder;
    g_path = folder.file("award.X86");
    g_bytes = GenerateAward(g_items);
    kwtest::WriteFileBytes(g_path, g_bytes);
    ShowExceptions.store(false);
    benchmark::RegisterBenchmark("gaeb_import/open_and_load", BM_Import)->Iterations(10)->UseRealTime();
    benchmark::RegisterBenchmark("gaeb_import/pugixml_floor", BM_PugixmlFloor)->Iterations(10)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_import > 0 && g_floor > 0)
        std::printf("\n%d items, %.1f MB: import %.1f ms, pugixml floor %.1f ms; import / floor = %.2f (target <= 3.0)\n",
                    g_items, static_cast<double>(g_bytes.size()) / 1e6, g_import * 1e3, g_floor * 1e3,
                    g_import / g_floor);
    return 0;
}
