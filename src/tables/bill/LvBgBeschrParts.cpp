/*
 * Checks the part that positions and sections of a bill have in common, taking over the checker's
 * answer for each code and reference. The part is copied out of the record, checked field by field
 * and copied back in one step at the end, so an exception on the way leaves the record as it was.
 */
#include "bill/LvBgBeschrParts.h"

#include <cstring>
#include <string_view>

#include "accounting/Tb_Vertrag.h"
#include "c_AvaDBType.h"
#include "catalogue/tb_Beschr.h"
#include "components/tb_Lkt.h"

namespace kw {

void CheckLvBgBeschrFirstPart(IDataCheck* DataCheck, std::uint8_t* aRecord)
{
    if (!DataCheck || !aRecord) return;
    t_LvBgBeschr1 p;
    // The copy covers bytes 48 to 823 (48 + 776 = 824), so aRecord must hold at least 824 bytes.
    std::memcpy(static_cast<void*>(&p), aRecord + kLvBgBeschr1At, sizeof p);
    const ComPtr<IAvaDBType> kat = CoAvaDBType::Create(TAvaDBFileTyp::dfKat);
    p.IDBeschr = DataCheck->CheckForeignKey("IDBeschr", p.IDBeschr, DK_L_NULL, kat.get(), &kTTbBeschrClass);
    p.Beauftragt = DataCheck->CheckCode("Beauftragt", p.Beauftragt, ' ',
                                        "B=beauftragt bei GAEB nur für Alternativpos., Z=zurückgestellt bei Grundpos.",
                                        "");
    p.NachtrStatus =
        DataCheck->CheckCode("NachtrStatus", p.NachtrStatus, ' ', "1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,Z=Zusatzposition", "");
    p.Bedarf = DataCheck->CheckCode("Bedarf", p.Bedarf, ' ',
                                    "E=Bedarfsposition ohne Gesamtpreis,M=Bedarfsposition mit Gesamtpreis", "bedarf");
    p.Titelart = DataCheck->CheckCode("Titelart", p.Titelart, ' ', "A=A,E=E,N=N,M=M", "");
    p.IdLkt = DataCheck->CheckForeignKey("IdLkt", p.IdLkt, DK_L_NULL, CoAvaDBType::Create(TAvaDBFileTyp::dfTovan).get(),
                                         &kTTbLktClass);
    // The default here is 'N', while the other codes fall back to a blank.
    p.Status = DataCheck->CheckCode("Status", p.Status, 'N',
                                    "N=neu, S=geschätzt,A=ausgeschrieben,B=angeboten,V=vergeben,F=abgerechnet", "STATUS");
    p.IdVertrag = DataCheck->CheckForeignKey("IdVertrag", p.IdVertrag, DK_L_NULL,
                                             CoAvaDBType::Create(TAvaDBFileTyp::dfLvEx).get(), &kTTbVertragClass);
    std::memcpy(aRecord + kLvBgBeschr1At, &p, sizeof p);
}

}  // namespace kw
