/*
 * Registers the database kinds from the header's length table, each with StdInsertHook as its
 * insert routine. The hook passes its insert as a callback to IO_RunRecordWrite. Only an insert
 * that returned 0 passes its position on to the record and the table.
 */
#include "DefaultKindRegistrations.h"

#include "io_Q32.h"
#include "kernel/DbKernel.h"
#include "std_db.h"

namespace kw {

int32_t StdInsertHook(int32_t handle, char tableLetter, TStdTB* table, uint16_t lockId) {
    if (!table) return kStdInsertNoTable;
    return IO_RunRecordWrite(handle, lockId, table, [&] {
        Dbt_Key position{};
        const int32_t code = iIO_RecordInsert(handle, tableLetter, table, position);
        // As after an update: the record's first field and the table carry its position.
        if (code == 0) {
            CoCreateRcrdHeader::create(table->GetDbRecord(), kIoRecordHeaderVersion)->SetRecLen(position.lRecPos);
            table->SetLastRecPos(position.lRecPos);
        }
        return code;
    });
}

TDbKindEntry DefaultKindEntry(char kind, uint16_t recordLength) {
    TDbKindEntry e;
    e.Registered = true;
    e.PathKind = 0;
    e.UseDefaultName = false;
    e.DefaultExt[0] = '.';
    e.DefaultExt[1] = 'Q';
    e.DefaultExt[2] = kind;
    e.DefaultExt[3] = '\0';
    e.ReleaseLocksOnClose = true;
    e.KeyLength = kEmbKindKeyLength;
    e.RecordLength = recordLength;
    // The kind number and the Form2 member belong together: 2 is the calling form StdInsertHook
    // has.
    e.InsertHookKind = 2;
    e.InsertHook.Form2 = StdInsertHook;
    return e;
}

int32_t InstallDefaultKindRegistrations() {
    for (const TEmbKindRecordLength& line : kEmbKindRecordLengths) {
        // Stops at the first failing kind; the kinds registered before it are not taken back.
        if (const int32_t code = iDT_RegisterKind(line.Kind, DefaultKindEntry(line.Kind, line.RecordLength)))
            return code;
    }
    return 0;
}

}  // namespace kw
