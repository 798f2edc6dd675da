/*
 * Moves unit-price component labels between a value object list and the label table, one record
 * per position, with the bill taken from the broker's Data. Load and Save first resolve bill, list
 * and table and return without effect when one is missing. Both then work on raw record buffers:
 * bytes are copied into a label record, changed there and copied back before the table sees them.
 * The table sits in one slot shared by the whole process, so it must be assigned before either
 * call can do anything.
 */
#include "gaeb/c_AvaDBBroker.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AvaRecordIntf.h"
#include "TextCodec.h"
#include "gaeb/GaebTableSlot.h"
#include "gaeb/c_CtlgDefinition.h"
#include "gaeb/c_GXmlWrapper.h"

namespace kw {
namespace {

TGaebTableSlot& LabelSlot()
{
    // Built on the first call, so the slot is usable whatever the order of static initialisation.
    static TGaebTableSlot slot;
    return slot;
}

ComPtr<IAvaLvRecord> LvRecordOf(TCommonBroker& ABroker)
{
    const ComPtr<IInterface> data = ABroker.GetData();
    return data ? data.As<IAvaLvRecord>() : nullptr;
}

// The position character of a 1-based component number: the first digit of its decimal text.
char PositionChar(std::int32_t APosition) { return std::to_string(APosition)[0]; }

// A record buffer of the table's length (at least the label record).
std::vector<std::uint8_t> RecordBuffer(IStdTB& ATable)
{
    // A negative length is raised to 0 before the cast, which would otherwise turn -1 into a huge
    // size. The lower bound keeps the copies in LabelOf and PutLabel inside the buffer.
    return std::vector<std::uint8_t>(
        std::max<std::size_t>(sizeof(TUpCompLabelRecord), static_cast<std::size_t>(std::max(ATable.TbRecLen(), 0))));
}

TUpCompLabelRecord LabelOf(const std::vector<std::uint8_t>& ABuffer)
{
    TUpCompLabelRecord r;
    std::memcpy(static_cast<void*>(&r), ABuffer.data(), sizeof r);
    return r;
}

void PutLabel(std::vector<std::uint8_t>& ABuffer, const TUpCompLabelRecord& ARecord)
{
    // Overwrites only the label's own bytes; the tail of a longer table record stays as it was.
    std::memcpy(ABuffer.data(), &ARecord, sizeof ARecord);
}

}  // namespace

ComPtr<IStdTB> UpCompLabelTable() { return LabelSlot().Get(); }
void SetUpCompLabelTable(TStdTB* ATable) { LabelSlot().Set(ATable); }

void TAvaDBBoQInfoBroker::Save(TAvaPersistent* AValue)
{
    // Without a bill record the flag stays set, so the object still counts as modified.
    if (!LvRecordOf(*this)) return;
    auto* info = dynamic_cast<TAvaGXmlBoQInfo*>(AValue);
    if (info && info->GetModified()) info->SetModified(false);
}

void TAvaDBLblUpCompsBroker::Load(TAvaPersistent* AValue)
{
    const ComPtr<IAvaLvRecord> lv = LvRecordOf(*this);
    auto* list = dynamic_cast<TAvaInterfaceList*>(AValue);
    const ComPtr<IStdTB> table = UpCompLabelTable();
    if (!lv || !list || !table) return;
    list->Clear();
    // Key prefix: bytes 0 to 10 hold the bill, byte 11 the position (blank until the loop fills
    // it), bytes 12 to 17 the language. The type, the last 6 of the key's 24 bytes, is left out,
    // so any type matches.
    std::string filter = std::string(IntToKey(11, lv->GetId()).bytes()) + ' ' +
                         std::string(SmallIntToKey(6, CurrentLanguageNumber()).bytes());
    // Read after Clear, because a save started there can change PreisAnteile. With 12 stored, the
    // loop ends at 9; position 10 would give '1' again and fetch the first label twice.
    const std::int32_t count = std::min<std::int32_t>(lv->GetPreisAnteile(), kUpCompLabelMaxPosition);
    std::vector<std::uint8_t> buffer = RecordBuffer(*table);
    for (std::int32_t position = 1; position <= count; ++position) {
        filter[11] = PositionChar(position);
        string255 filterKey = string255::FromBytes(filter);
        // A position without a label is skipped and does not end the loop, as later ones may be
        // filled.
        if (table->GetFirstKey(buffer.data(), '1', '1', filterKey, true).empty()) continue;
        const TUpCompLabelRecord label = LabelOf(buffer);
        ComPtr<IInterface> item(static_cast<TInterfacedObject*>(
            new TAvaGXmlLblUpCompItem(Cp1252ToUtf8(label.Text.bytes()), label.Typ.get())));
        list->Add(item.get());
    }
    list->SetModified(false);
}

void TAvaDBLblUpCompsBroker::Save(TAvaPersistent* AValue)
{
    const ComPtr<IAvaLvRecord> lv = LvRecordOf(*this);
    auto* list = dynamic_cast<TAvaInterfaceList*>(AValue);
    const ComPtr<IStdTB> table = UpCompLabelTable();
    if (!lv || !list || !list->GetModified() || !table) return;
    list->SetModified(false);
    const std::int32_t idLv = lv->GetId();
    if (idLv == DK_L_NULL) return;
    const std::int32_t count = list->GetCount();
    // Counts all entries, including nil ones and those beyond position 9 that get no record.
    lv->SetPreisAnteile(static_cast<std::uint8_t>(count));
    const std::int16_t language = CurrentLanguageNumber();
    std::vector<std::uint8_t> fresh = RecordBuffer(*table);
    std::vector<std::uint8_t> stored = RecordBuffer(*table);
    // A tenth label would reuse position '1' and overwrite the first.
    for (std::int32_t k = 0; k < std::min(count, kUpCompLabelMaxPosition); ++k) {
        const ComPtr<IInterface> entry = list->GetItems(k);
        const ComPtr<IAvaGXml320LblUpComp> label = entry ? entry.As<IAvaGXml320LblUpComp>() : nullptr;
        if (!label) continue;
        table->InitRec(fresh.data());
        TUpCompLabelRecord record = LabelOf(fresh);
        record.IdLv = idLv;
        // Taken from the list index, so after a skipped second entry the third still gets '3'.
        record.Position = PositionChar(k + 1);
        record.IdLang = language;
        // Keeps the low seven bits: 130 becomes 2.
        record.Typ = static_cast<std::int16_t>(label->Getattr_Type() & 127);
        record.Text.AssignBytes(Utf8ToCp1252(label->GetValue()));
        PutLabel(fresh, record);
        // The key is built from the buffer, so PutLabel has to run first.
        const string255 key =
            kUpCompLabelKeys.KeyString(fresh.data(), fresh.size(), '1');
        if (table->GetRec(stored.data(), '1', key) == 0) {
            TUpCompLabelRecord old = LabelOf(stored);
            // Compared as stored: a text outside CP1252 is not written again on every save.
            if (old.Text.bytes() == record.Text.bytes()) continue;
            // Only the text goes into the stored record; its header and remaining fields are
            // written back as read.
            old.Text = record.Text;
            PutLabel(stored, old);
            table->UpDateRec(stored.data(), '1', key);
        } else {
            table->UpDateRec(fresh.data(), '1', key);
        }
    }
}

}  // namespace kw
