// Result-code texts and the kernel exceptions.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "kernel/DbKernel.h"
#include "kernel/DbKernelStartup.h"
#include "kernel/DbSlots.h"

namespace {

using namespace kw;

// Checks the texts behind kernel result codes and the two kernel exception classes that carry such
// codes. Factory functions build the exceptions from a code and an operation, or from a found
// record header, and each test owns the result in a unique_ptr. An exception keeps only a handle
// and looks up the file name in the shared slot table when asked, so the test that fills a slot
// resets the table before and after.
TEST(DbKernelErrors, TranslatorTexts)
{
    const TDBErrorTranslate t;
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {4288, "ungültiger Datenbankbezug"},
        {4305, "es sind bereits 20 (=DK_MAX_HANDLES) Datenbanken geöffnet"},
        {4319,
         "für Datenbanken ohne Locking: Es wurde versucht, eine Datei zu öffnen,die ein anderer Benutzer bereits "
         "exklusiv oder exklusiv zum Schreibengeöffnet hatfür Datenbanken mit Locking: ein anderer Benutzer führt "
         "gerade eineSchreiboperation durch, auf deren Ende bis zum eingestellten Timeoutgewartet wurde, ohne daß "
         "es entfernt wurde"},
        {4354, "Record ist zu als gelöscht gekennzeichnet"},
        {4098,
         "Schreiboperation kann nicht durchgeführt werden, da (mind.) einDatensatz im Bearbeitungsbereich von einem "
         "anderen User gesperrt ist"},
        {4357, "Datensatz nicht geschrieben. Größe der Datendatei würde 2GB überschreiten"},
        {5907, "Datenbank nicht gefunden"},
        // Engine-internal codes, identification facts and the concurrency code have no text.
        {4224, "Fehlercode unbekannt"},
        {4163, "Fehlercode unbekannt"},
        {4344, "Fehlercode unbekannt"},
        {4358, "Fehlercode unbekannt"},
        {0, "Fehlercode unbekannt"},
    };
    // GetErrorString answers an unlisted code with a fixed text instead of an empty one; the
    // streamed code tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(c.text, t.GetErrorString(c.code)) << c.code;
}

TEST(DbKernelErrors, KernelException)
{
    DK_ResetForTests();
    std::unique_ptr<EDbKernelException> e(DK_CreateKernelException(4317, doUpdate));
    EXPECT_EQ("Update", e->Message());
    EXPECT_EQ(4317, e->ErrorCode());
    EXPECT_EQ(doUpdate, e->DbOperation());
    EXPECT_EQ(0, e->DbHandle());
    EXPECT_EQ(0, e->TableType());
    EXPECT_EQ("4317 (Datensatz ist gesperrt)", e->ErrorCodeAsString());

    // DbFile: outside 1..40 a fixed text, a free slot empty, an open slot its base name.
    EXPECT_EQ("Invalid DbHandle", e->DbFile());
    // 41 is the first handle past the table's 40 slots, so it gets the same text as the initial 0.
    e->SetDbHandle(41);
    EXPECT_EQ("Invalid DbHandle", e->DbFile());
    e->SetDbHandle(3);
    EXPECT_EQ("", e->DbFile());
    std::strcpy(DK_Slot(3).Name, "/data/LV.QA");
    EXPECT_EQ("/data/LV.QA", e->DbFile());
    // Clears the name written into slot 3, which would otherwise stay in the table for later tests
    // in the same process.
    DK_ResetForTests();

    EXPECT_STREQ("KeyMatch", DK_DatabaseOperationName(doKeyMatch));
    EXPECT_STREQ("none", DK_DatabaseOperationName(doNone));
}

TEST(DbKernelErrors, ConcurrencyException)
{
    TDKFoundRecordHeader found;
    // The negative length marks the record as deleted; RecordIsDeleted below must be true because
    // of it.
    found.RecLen = -120;
    found.RecTyp = 'B';
    // The value counts days, with the time as a fraction: .5 is noon and 1/86400 of a day is one
    // second.
    found.LastModified = 45292.5 + 1.0 / 86400;  // 2024-01-01 12:00:01
    // The explicit length 14 keeps the NUL and the five characters behind it. The exception must
    // cut the id at the NUL and report only the first eight characters.
    found.ModifiedById = std::string("0000ABCD\0stale", 14);
    std::unique_ptr<EDbKernelConcurrencyException> c(DK_CreateConcurrencyException(doDelete, 7, found));
    EXPECT_EQ("Delete: Dataset (Type: B) has already been changed by user id: \"0000ABCD\" at: 01.01.2024 12:00:01",
              c->Message());
    EXPECT_EQ(4358, c->ErrorCode());
    EXPECT_EQ(7, c->DbHandle());
    EXPECT_EQ('B', c->TableType());
    EXPECT_EQ("0000ABCD", c->ModifiedById());
    EXPECT_DOUBLE_EQ(found.LastModified, c->ModifiedDateTime());
    EXPECT_TRUE(c->RecordIsDeleted());

    // Assign: the concurrency fields come along only from a concurrency exception.
    EDbKernelConcurrencyException copy("x");
    copy.Assign(c.get());
    EXPECT_EQ(c->Message(), copy.Message());
    EXPECT_EQ("0000ABCD", copy.ModifiedById());
    EXPECT_TRUE(copy.RecordIsDeleted());
    std::unique_ptr<EDbKernelException> plain(DK_CreateKernelException(4320, doRead));
    plain->SetHelpContext(55);
    // A plain source replaces message, code and help context but has no user id to give, so the id
    // from the first Assign must survive. A null source changes nothing.
    copy.Assign(plain.get());
    EXPECT_EQ("Read", copy.Message());
    EXPECT_EQ(4320, copy.ErrorCode());
    EXPECT_EQ(55, copy.HelpContext());
    EXPECT_EQ("0000ABCD", copy.ModifiedById());
    copy.Assign(nullptr);
    EXPECT_EQ("Read", copy.Message());
}

}  // namespace
