/*
 * Turns result codes of the database engine into German texts and into exceptions that carry the
 * code, the operation and, for a concurrency conflict, who changed the record and when. The two
 * create functions build an exception on the heap and fill it through its setters; the raise
 * function wraps the plain one and throws a copy. The code is translated only when
 * ErrorCodeAsString is called, and the file name is looked up only when DbFile is called, so
 * DbFile shows what the slot holds at that moment. Apart from the slot table, the code here reads
 * only constant tables and the objects passed in.
 */
#include "DbKernel.h"

#include <cstdio>
#include <memory>

#include "DateTime.h"
#include "TextCodec.h"
#include "kernel/DbSlots.h"

namespace kw {

namespace {

// The translator's list in its fixed order, texts exactly as the library stores them.
constexpr std::pair<int32_t, const char*> kErrorTexts[] = {
    {4288, "ungültiger Datenbankbezug"},
    {4289, "unbekannte Task"},
    {4290, "Datenbank wurde von der gleichen Task bereits geöffnet"},
    {4291, "keine doppelten Schlüssel zulässig"},
    {4292, "Für diesen Datenbanktyp ist kein Locking möglich"},
    {4300, "Falsche Datenbank-Version"},
    {4301, "Datenprüfung: übergeordneter Knoten des Datensatzes nicht vorhanden"},
    {4302, "Unzulässige Datensatzlänge"},
    {4303, "Datenbankdatei stammt von Orbix 5.3 oder Ostrel 1.0"},
    {4304, "Datendatei existiert bereits"},
    {4305, "es sind bereits 20 (=DK_MAX_HANDLES) Datenbanken geöffnet"},
    {4306, "die Datenbank wurde bereits von 16 (=DK_MAX_TASKS - 1) Tasks geöffnet"},
    {4307, "Datendatei nicht vorhanden"},
    {4308, "Schlüsseldatei nicht vorhanden"},
    {4309, "Datei ist keine Datenbankdatei"},
    {4310, "Datendatei enthält keinen Copyrightvermerk"},
    {4311, "Datenbankdatei stammt von Orbix 5.0 oder 5.1"},
    {4312, "Datenbankdatei stammt von Orbix 5.2"},
    {4313, "kein Ersetzen des Datensatzes möglich"},
    {4314, "Schlüssel nicht vorhanden; bei iDK_KeyDelete ist dies ein fataler Fehler"},
    {4315, "Datenbank-Cache ist zu klein, um Operation auszuführen"},
    {4316, "Datenbank bleibt geöffnet"},
    {4317, "Datensatz ist gesperrt"},
    {4318, "Es wurde versucht, eine Datei auf einem Medium zu öffnen, für das keine Schreiberlaubnis besteht"},
    {4319,
     "für Datenbanken ohne Locking: Es wurde versucht, eine Datei zu öffnen,die ein anderer Benutzer bereits "
     "exklusiv oder exklusiv zum Schreibengeöffnet hatfür Datenbanken mit Locking: ein anderer Benutzer führt "
     "gerade eineSchreiboperation durch, auf deren Ende bis zum eingestellten Timeoutgewartet wurde, ohne daß "
     "es entfernt wurde"},
    {4320, "nicht näher spezifizierter Datei-I/O-Fehler bzw.DOS-Fehler"},
    {4321, "Datendatei konnte nicht initialisiert werden"},
    {4322, "Schlüsseldatei konnte nicht initialisiert werden"},
    {4323, "Lockdatei konnte nicht initialisiert werden"},
    {4324, "Datensatz nicht vorhanden"},
    {4325, "Fataler Fehler: Datenbank muß regeneriert werden, dann sollte sie OK sein"},
    {4326, "Fataler Fehler: Datenbank muß regeneriert werden, dann könnte sie OK sein"},
    {4352, "ungültige Recordposition"},
    {4353, "Datei zu kurz um die Recordlänge zu lesen"},
    {4354, "Record ist zu als gelöscht gekennzeichnet"},
    {4355, "an der Recordposition steht ein Record mit ungültiger Länge"},
    {4356, "Recordlänge reicht über das Dateiende hinaus"},
    {4331, "Datenbankdatei stammt von Orbix 6.0"},
    {4332, "Nur in der Einzelplatzversion: Datenbank wurde bereits von einem anderenBenutzer zum Schreiben geöffnet"},
    {4336, "Schlüsseldatei ist sehr groß, Datenbank sollte komprimiert werden"},
    {4337, "Satz verändert ! Wiederholung der Datenprüfung erforderlich"},
    {5888, "unbekannter Datenbanktyp"},
    {5889, "ungültiger Dateiname"},
    {5890, "Fehler bei der Registrierung eines DB-Typs"},
    {5904, "Kein Datensatz gefunden"},
    {5905, "Konfigurationsdatei *.FRM oder *.MSK nicht gefunden"},
    {5906, "Datenbank existiert bereits"},
    {5907, "Datenbank nicht gefunden"},
    {4096, "Lockdatei ist kaputt und muß weggeschmissen werden"},
    {4097, "ungültiger (Lock-) Dateibezug"},
    {4098,
     "Schreiboperation kann nicht durchgeführt werden, da (mind.) einDatensatz im Bearbeitungsbereich von "
     "einem anderen User gesperrt ist"},
    {4099, "Datensatz ist bereits von einem anderen User exklusiv gesperrt"},
    {4100, "der angegebene Datensatz war nicht gesperrt"},
    {4101, "Lock-IDs sind aus"},
    {4102, "ungültige Lock-ID"},
    {4103, "es findet momentan eine Schreiboperation auf der Datenbank statt"},
    {4104, "Kein WriteLock vorhanden"},
    {4105, "Lockdatei ist physikalisch gelockt"},
    {4106, "ein Datensatz kann von einem User nur je einmal gesperrt werden"},
    {4107, "Keine Lock ID für die UserID vorhanden"},
    {4357, "Datensatz nicht geschrieben. Größe der Datendatei würde 2GB überschreiten"},
};

constexpr const char* kUnknownErrorText = "Fehlercode unbekannt";
constexpr const char* kInvalidDbHandleText = "Invalid DbHandle";

// Indexed by the numeric value of TDKDatabaseOperation, so the order must follow the enum:
// doUpdate is 2 and picks "Update". A new operation needs its name at the same position.
constexpr const char* kOperationNames[] = {"none", "Insert", "Update", "Delete", "Read", "KeyMatch"};

}  // namespace

std::string DK_DateTimeText(TDateTime dt)
{
    const TDateTimeParts p = DecodeDateTime(dt);
    // The usual result, such as "05.03.2024 07:08:09", takes 19 characters and the NUL; snprintf
    // cuts anything longer at the buffer's size.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", p.Day, p.Month, p.Year, p.Hour, p.Minute,
                  p.Second);
    return buf;
}

const char* DK_DatabaseOperationName(TDKDatabaseOperation op)
{
    // The enum's underlying type is unsigned, so one upper bound is enough: 5 gives "KeyMatch",
    // while 6 is past the six names and falls back to "none".
    const auto i = static_cast<size_t>(op);
    return i < std::size(kOperationNames) ? kOperationNames[i] : kOperationNames[0];
}

// Copies the code and pointer pairs, not the texts; the pointers stay valid because they refer to
// string literals.
TDBErrorTranslate::TDBErrorTranslate() : FDBErrorStrings(std::begin(kErrorTexts), std::end(kErrorTexts)) {}

std::string TDBErrorTranslate::GetErrorString(int32_t AErrorCode) const
{
    // A linear search, because the list is not sorted by code: 4331 follows 4356, and 4096 follows
    // 5907. If a code were listed twice, the first entry would win.
    for (const auto& [code, text] : FDBErrorStrings)
        if (code == AErrorCode) return text;
    return kUnknownErrorText;
}

EDbKernelException::EDbKernelException(const std::string& message) : Exception(message) {}

std::string EDbKernelException::DbFile() const
{
    // The range check must come before the slot access, since the handle serves as the index into
    // the slot table. A new exception has handle 0 until a caller sets one.
    if (!DK_HandleInRange(FDbHandle)) return kInvalidDbHandleText;
    return Cp1252ToUtf8(DK_Slot(FDbHandle).Name);
}

std::string EDbKernelException::ErrorCodeAsString() const
{
    // Builds a translator, and so a copy of the list, on each call. Code 4291 gives "4291 (keine
    // doppelten Schlüssel zulässig)".
    const TDBErrorTranslate translate;
    return std::to_string(FErrorCode) + " (" + translate.GetErrorString(FErrorCode) + ")";
}

void EDbKernelException::Assign(const EDbKernelException* source)
{
    // A null source leaves this object as it was instead of clearing it.
    if (!source) return;
    FHelpContext = source->FHelpContext;
    SetMessage(source->Message());
    FDbHandle = source->FDbHandle;
    FDbOperation = source->FDbOperation;
    FErrorCode = source->FErrorCode;
    FTableType = source->FTableType;
}

void EDbKernelConcurrencyException::Assign(const EDbKernelException* source)
{
    EDbKernelException::Assign(source);
    // The cast yields null for a plain kernel exception and for a null source; the three
    // concurrency fields then keep their earlier values.
    if (const auto* c = dynamic_cast<const EDbKernelConcurrencyException*>(source)) {
        FModifiedDateTime = c->FModifiedDateTime;
        FModifiedById = c->FModifiedById;
        FRecordIsDeleted = c->FRecordIsDeleted;
    }
}

EDbKernelException* DK_CreateKernelException(int32_t code, TDKDatabaseOperation op)
{
    // Only operation and code are set here; handle, table type and help context stay 0 unless the
    // caller sets them.
    auto* e = new EDbKernelException(DK_DatabaseOperationName(op));
    e->SetDbOperation(op);
    e->SetErrorCode(code);
    return e;
}

void DK_RaiseKernelException(int32_t code, TDKDatabaseOperation op)
{
    // The unique_ptr frees the heap object while the stack unwinds. What is thrown is a copy by
    // value, so handlers catch an EDbKernelException and not a pointer.
    std::unique_ptr<EDbKernelException> e(DK_CreateKernelException(code, op));
    throw EDbKernelException(*e);
}

EDbKernelConcurrencyException* DK_CreateConcurrencyException(TDKDatabaseOperation op, int32_t handle,
                                                             const TDKFoundRecordHeader& found)
{
    // The stored id is CP1252, NUL-ended within 23 characters; messages and fields are UTF-8.
    std::string id = found.ModifiedById.substr(0, found.ModifiedById.find('\0'));
    // Without a NUL, find returns npos and the whole field is taken, so a 30-byte id is cut to 23
    // here. Cutting before the conversion counts CP1252 bytes and cannot split a UTF-8 sequence.
    if (id.size() > 23) id.resize(23);
    const std::string typeText = Cp1252ToUtf8(std::string(1, found.RecTyp));
    const std::string idText = Cp1252ToUtf8(id);
    auto* e = new EDbKernelConcurrencyException(std::string(DK_DatabaseOperationName(op)) +
                                                ": Dataset (Type: " + typeText +
                                                ") has already been changed by user id: \"" + idText +
                                                "\" at: " + DK_DateTimeText(found.LastModified));
    e->SetDbOperation(op);
    e->SetDbHandle(handle);
    // The translator's list has no text for this code, so ErrorCodeAsString gives "4358
    // (Fehlercode unbekannt)"; the useful wording is in the message.
    e->SetErrorCode(DKE_RecordChangedConcurrently);
    e->SetTableType(found.RecTyp);
    e->FModifiedDateTime = found.LastModified;
    e->FModifiedById = idText;
    // The sign of the stored length marks deletion: -120 gives true, 120 and 0 give false.
    e->FRecordIsDeleted = found.RecLen < 0;
    return e;
}

}  // namespace kw
