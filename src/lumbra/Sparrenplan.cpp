// One run of the rafter-plan sheet.
#include "Sparrenplan.h"

#include "LumbraSettings.h"

namespace kw::lumbra {

namespace {

// Runs one sheet from the host's records to the pages and back. FillPages and StorePages share
// this walk over the pages, rafters first, and differ only in the function they pass.
// RunSparrenplan checks its input, fills, shows the sheet modally and stores only after OK. The
// result of FindControl is dereferenced untested, which relies on the static assertions that each
// store order names exactly the controls of its table.
template <typename Fn>
void ForEachInStoreOrder(Kw_PSSparrenplan& sheet, Fn fn)
{
    for (int p = 0; p < Kw_PSSparrenplan::PageCount(); ++p) {
        Kw_PPPage& page = sheet.Page(p);
        for (int id : page.Def().storeOrder)
            fn(page, *FindControl(page.Def(), id));
    }
}

}  // namespace

void FillPages(Kw_PSSparrenplan& sheet, const TKwSparrenplanData& data)
{
    ForEachInStoreOrder(sheet, [&](Kw_PPPage& page, const TKwControlDef& control) {
        if (control.kind == TKwControlKind::CheckBox)
            page.Check(control.id) = ReadInt32(data, control.value);
        else
            page.Text(control.id) = FormatValue(ReadDouble(data, control.value));
    });
}

void StorePages(Kw_PSSparrenplan& sheet, const TKwSparrenplanData& data)
{
    ForEachInStoreOrder(sheet, [&](Kw_PPPage& page, const TKwControlDef& control) {
        if (control.kind == TKwControlKind::CheckBox) {
            WriteInt32(data, control.value, page.Check(control.id));
        } else {
            // Starts from the record's present value; when the host parses no number the write is
            // skipped, so the field keeps its former bytes.
            double value = ReadDouble(data, control.value);
            if (ParseValue(page.Text(control.id), value))
                WriteDouble(data, control.value, value);
        }
    });
}

int32_t RunSparrenplan(ISheetRunner& runner, const TKwSparrenplanData& data)
{
    if (!SparrenplanReady() || !data.details || !data.construction || !data.dimensions || !data.valueA ||
        !data.valueB)
        return 0;
    TKwSheetEnd end = TKwSheetEnd::NotShown;
    try {
        // The sheet lives inside the try block, so it is already destroyed when the host is told 0
        // on either path.
        Kw_PSSparrenplan sheet(runner);
        FillPages(sheet, data);
        end = runner.RunModal(sheet);
        if (end == TKwSheetEnd::OK)
            StorePages(sheet, data);
    } catch (...) {
        // The host still hears that the sheet is gone.
        NotifyHost(0);
        throw;
    }
    NotifyHost(0);
    return end == TKwSheetEnd::OK ? 1 : 0;
}

}  // namespace kw::lumbra
