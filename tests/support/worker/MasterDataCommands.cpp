// Worker commands over the master-data tables of databases that several processes share (materials,
// form sets), each worker in an installation of its own (real clock).
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Clock.h"
#include "DefaultKindRegistrations.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QVars.h"
#include "ReferenceEmbedding.h"
#include "TempInstallation.h"
#include "TextCodec.h"
#include "WorkerCommands.h"
#include "c_AvaDBType.h"
#include "c_MachineConfig.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "masterdata/Tb_MatR.h"
#include "masterdata/tb_MatIdent.h"
#include "masterdata/tb_formular.h"
#include "std_db.h"

namespace kwtest {

// --- materials ------------------------------------------------------------------------------------
// The material table of a calculation-representative database in a folder that several workers
// share, in an installation of the worker's own (real clock).
//   kropen <folder> <user id>       -> ok | err <code>   (the database linked to GlobalDbKR)
//   matinsert <kind> <supplier>     -> ok <number> | err <code>   (a new material numbered by the table)
namespace {

struct TKrSession {
    std::unique_ptr<TempInstallation> installation;
    kw::TStdDb* db = nullptr;
};

TKrSession& KrSession()
{
    // Never destroyed: the worker ends without tearing the engine down.
    static TKrSession* session = new TKrSession();
    return *session;
}

}  // namespace

void AddMaterialCommands()
{
    RegisterWorkerCommand("kropen", [](const std::vector<std::string>& a) {
        TKrSession& s = KrSession();
        if (!s.installation) {
            s.installation = std::make_unique<TempInstallation>();
            kw::SetClock(nullptr);
            kw::StdDBProviderInitialization();
            kw::SystemInfo()->SetIdTivonCurrentUser(WorkerArg<std::int32_t>(a, 1));
        }
        s.db = s.installation->Embedding().OpenGlobalDb(kw::TGlobalDbSlot::GlobalDbKR, a.at(0), "KR");
        return s.db ? std::string("ok") : WorkerCodeReply(-1);
    });
    RegisterWorkerCommand("matinsert", [](const std::vector<std::string>& a) {
        if (!KrSession().db) throw std::runtime_error("no database open");
        kw::TOwnedTable t(new kw::TTbMatR(KrSession().db, kw::kTbMatRLetter, kw::kTbMatIdentDbRecLen,
                                          kw::TTbMatR::kRecLen));
        auto* table = static_cast<kw::TTbMatR*>(t.get());
        kw::TMatRRecord r{};
        table->InitRec(&r);
        r.KzMatArt = a.at(0).at(0);
        r.IDLIEF = WorkerArg<std::int32_t>(a, 1);
        const kw::string255 key = table->UpDateRec(&r, static_cast<char>('1' | kw::kKeyFromRecordFlag), {});
        if (table->LastError() != 0) return WorkerCodeReply(table->LastError());
        return "ok " + std::to_string(kw::KeyToInt(key, 11, kw::kMatRKeyNumberAt));
    });
}


// --- form sets ------------------------------------------------------------------------------
//   rvopen <folder> <user id>   -> ok | err <code>   (the invoicing database in the folder)
//   formfiles                   -> ok <files>   (two form files in the worker's own form folder)
//   forminit                    -> ok <forms>   (the form table's fill; test point
//                                  Formular.InitTable inside its write lock)

namespace {

struct FormSetSession {
    std::unique_ptr<TempInstallation> installation;
    kw::TStdDb* db = nullptr;
};

FormSetSession& FormSets()
{
    // Never destroyed: the worker ends without tearing the engine down.
    static FormSetSession* session = new FormSetSession();
    return *session;
}

kw::TOwnedTable FormTable()
{
    if (!FormSets().db) throw std::runtime_error("no database open");
    return kw::TOwnedTable(new kw::TTbFormular(FormSets().db, kw::kTbFormularLetter, FormSets().db->GetDbRecLen(),
                                               kw::TTbFormular::kRecLen));
}

}  // namespace

void AddFormSetCommands()
{
    RegisterWorkerCommand("rvopen", [](const std::vector<std::string>& a) {
        FormSetSession& s = FormSets();
        if (!s.installation) {
            s.installation = std::make_unique<TempInstallation>();
            kw::SetClock(nullptr);
            kw::StdDBProviderInitialization();
            kw::SystemInfo()->SetIdTivonCurrentUser(WorkerArg<std::int32_t>(a, 1));
        }
        const char kind = kw::AvaDBFileTypInfo(kw::TAvaDBFileTyp::dfRv).Key;
        auto* db = new kw::TStdDb("RV", nullptr, kind, kw::kEmbIndexCount, kw::kEmbKindKeyLength);
        db->SetDbPath(a.at(0));
        if (!db->DbOpen(nullptr)) {
            db->ReleaseObject();
            return WorkerCodeReply(-1);
        }
        s.db = db;
        return std::string("ok");
    });
    RegisterWorkerCommand("formfiles", [](const std::vector<std::string>&) {
        const std::string folder = kw::AddBackslash(kw::SystemInfo()->FSyskonMachine()->FormularDirectory());
        std::filesystem::create_directories(folder);
        const std::string names[] = {"ABSCHL.QZA", "VERTRAG.QZV"};
        for (const std::string& name : names) {
            std::string bytes = kw::Utf8ToUtf16LeBytes(name);
            bytes.resize(kw::kFormularHeadBytes, '\0');
            std::ofstream(folder + name, std::ios::binary) << bytes;
        }
        return "ok " + std::to_string(std::size(names));
    });
    RegisterWorkerCommand("forminit", [](const std::vector<std::string>&) {
        kw::TOwnedTable t = FormTable();
        static_cast<kw::TTbFormular*>(t.get())->InitTable();
        return "ok " + std::to_string(kw::StdTbCoreOf(t.get())->GetRecCount(nullptr, '1', {}));
    });
}

}  // namespace kwtest
