#include "TempInstallation.h"

#include <filesystem>

#include "CommandLine.h"
#include "KwPtrns.h"
#include "QVars.h"
#include "SystemNames.h"
#include "c_Configurations.h"
#include "c_netz.h"
#include "c_syskon.h"

namespace kwtest {

namespace {

// The fixed start of every installation's clock: the settings' date checks see this day.
constexpr kw::TLocalDateTime kInstallationNow{2024, 6, 3, 10, 0, 0, 0};

std::string Sub(const TempDir& root, const std::string& name) { return (root.path() / name).string(); }

// A folder of the installation made at once, private to the user (a runtime folder must be).
std::string PrivateSub(const TempDir& root, const std::string& name) {
    const std::filesystem::path folder = root.path() / name;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder.string();
}

}  // namespace

void ResetProcessState() {
    // The embedding program's hooks stay: a new process would install them again.
    kw::ComPtr<kw::IModulDependentFunctions> functions = kw::ModulDependentFunctions;
    kw::ComPtr<kw::IModulInformation> information = kw::ModulInformation;
    kw::ComPtr<kw::ITransferRecords> transfer = kw::TransferRecords;
    kw::QVarsFinalization();
    kw::ConfigurationsFinalization();
    kw::KwPtrns_Finalize();
    kw::NetzFinalization();
    kw::QVarsInitialization();
    kw::ModulDependentFunctions = functions;
    kw::ModulInformation = information;
    kw::TransferRecords = transfer;
}

TempInstallation::TempInstallation(TempInstallationOptions Options)
    : clock_(kInstallationNow),
      scopedClock_(clock_),
      commonAppData_("KW_COMMON_APPDATA", Sub(root_, "common")),
      configHome_("XDG_CONFIG_HOME", Sub(root_, "config")),
      dataHome_("XDG_DATA_HOME", Sub(root_, "data")),
      runtime_("XDG_RUNTIME_DIR", PrivateSub(root_, "run")) {
    namespace fs = std::filesystem;
    system_ = Sub(root_, "S") + "/";
    if (Options.CreateSystemFolder) {
        for (const std::string& folder :
             {std::string("SYS"), "MACHINE/" + Options.Workstation, "USER/" + Options.User,
              std::string("USER/Standard User"), std::string("USER/Vorgabe")}) {
            fs::create_directories(system_ + folder);
        }
    }
    kw::SetComputerName(Options.Workstation);
    kw::SetUserName(Options.User);
    kw::SetCommandLine({"kwtest"});
    kw::SetDefaultAdminPassword(Options.DefaultAdminPassword);
    embedding_ = std::make_unique<kw::TReferenceEmbedding>();
    // The product ini names the system folder in the version section the reader looks for.
    const std::string productIniName = embedding_->Information().Options().ProductIniName;
    productIni_ = Sub(root_, "common") + "/" + productIniName;
    fs::create_directories(fs::path(productIni_).parent_path());
    const std::string section = embedding_->Information().Options().VersionSectionPrefix +
                                std::to_string(kw::kSyskonVersion) + ".0";
    WriteFileBytes(productIni_, "[" + section + "]\r\n" + kw::kProductIniSystemPathKey + "=" + system_ + "\r\n");
    ResetProcessState();
}

TempInstallation::~TempInstallation() {
    ResetProcessState();
    kw::SetDefaultAdminPassword("");
    kw::SetCommandLine({});
    kw::SetComputerName("");
    kw::SetUserName("");
    embedding_.reset();
}

}  // namespace kwtest
