// The fixture of the exchange's table lookups: a temporary installation whose reference
// embedding opens a catalogue, a texts and a bill database (with their definition, short-text
// and label tables) and the catalogue-mapping template (kind 'L') in the project folder; helpers
// that store records under their index-'1' key. Header only; one test thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GlobalDatabases.h"
#include "QVars.h"
#include "ReferenceGaebTables.h"
#include "TempInstallation.h"
#include "UiRecorder.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "c_undo.h"
#include "gaeb/c_CtlgDefinition.h"
#include "std_db.h"

namespace kwtest {

class GaebDbTest : public ::testing::Test {
protected:
    GaebDbTest()
    {
        kw::StdDBProviderInitialization();
        for (const std::string& folder : {catalogue_, working_, project_}) std::filesystem::create_directories(folder);
        kw::TReferenceEmbedding& e = install_.Embedding();
        EXPECT_NE(e.OpenGlobalDb(kw::TGlobalDbSlot::GlobalDbKat, catalogue_, "KAT"), nullptr);
        EXPECT_NE(e.OpenGlobalDb(kw::TGlobalDbSlot::GlobalDbTexte, working_, "TEXTE"), nullptr);
        EXPECT_NE(e.OpenGlobalDb(kw::TGlobalDbSlot::GlobalDbLV, working_, "LV"), nullptr);
        EXPECT_NE(e.OpenGlobalDb(kw::TGlobalDbSlot::GlobalDbCtlgMapping, project_, "MAP", 'L'), nullptr);
    }
    ~GaebDbTest() override
    {
        kw::StdDBProviderFinalization();
        kw::StdDbFinalization();
        kw::UndoFinalization();
    }

    static void SetLanguage(std::int32_t ALanguage) { kw::SystemInfo()->Sprache = ALanguage; }

    // Writes the fields of ARecord (behind the header the table initialises) to ATable under
    // the index-'1' key the table builds from them.
    template <class T, class R>
    static void Put(T& ATable, const R& ARecord)
    {
        std::vector<std::uint8_t> buffer(sizeof ARecord);
        ATable.InitRec(buffer.data());
        std::memcpy(buffer.data() + kw::kDbRecordHeaderSize,
                    reinterpret_cast<const std::uint8_t*>(&ARecord) + kw::kDbRecordHeaderSize,
                    sizeof ARecord - kw::kDbRecordHeaderSize);
        ATable.UpDateRec(buffer.data(), static_cast<char>('1' | 0x80), {});
    }

    static void PutDefinition(std::int32_t AId, const std::string& ACtlgId, std::int32_t ANameId = kw::DK_L_NULL)
    {
        kw::TCtlgDefinition d = kw::InitialRecord<kw::TCtlgDefinition>();
        d.ID = AId;
        d.Sort = AId * 10;
        d.CtlgID.AssignBytes(ACtlgId);
        d.CtlgType = kw::TExtCtlgType::ectLocality;
        d.CtlgNameID = ANameId;
        Put(*kw::CtlgDefinitionTable(), d);
    }

    static void PutShortText(std::int32_t AIdRef, std::int16_t ALanguage, const std::string& AText)
    {
        kw::TShortText t = kw::InitialRecord<kw::TShortText>();
        t.IdRef = AIdRef;
        t.RefType = kw::TShortTextType::sttCtlgDefinition;
        t.IdLang = ALanguage;
        t.Text.AssignBytes(AText);
        Put(*kw::ShortTextTable(), t);
    }

    TempInstallation install_;
    UiRecorder ui_;
    const std::string root_ = install_.Root().path().string();
    const std::string catalogue_ = root_ + "/catalogue/";
    const std::string working_ = root_ + "/working/";
    const std::string project_ = root_ + "/project/";
};

}  // namespace kwtest
