// Test stand-ins for what the foundation reads of the project data and of the configuration:
// a project manager with projects the test opens, a currency converter that records its calls,
// and configuration values the test sets. Each installs itself while it lives. Header-only
// (for tests that link the foundation); one test thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ConfigValues.h"
#include "Interfaces.h"
#include "ProjectDataServices.h"
#include "SamePath.h"
#include "SystemNames.h"

namespace kwtest {

// Converts by a fixed factor into its currency and counts its calls.
class TFakeValueConverter : public kw::TInterfacedImpl<kw::IAvaUiValueConverter> {
public:
    TFakeValueConverter(double factor, int16_t currency) : factor_(factor), currency_(currency) {}
    void ConvertToProjectCurrency(const kw::t_WaeBetrag& Src, bool, kw::t_WaeBetrag& Dst) override
    {
        ++calls;
        Dst.Betrag = Src.Betrag.get() * factor_;
        Dst.IdWaehrung = currency_;
    }
    int calls = 0;

private:
    double factor_;
    int16_t currency_;
};

class TFakeProject : public kw::TProjectInfo, private kw::TProjectData {
public:
    explicit TFakeProject(int16_t currency) : currency_(currency) {}
    kw::TProjectData& ProjectData() override { return *this; }
    kw::ComPtr<kw::IAvaUiValueConverter> Converter() override { return converter; }
    int16_t IdWaehrung() const override { return currency_; }
    int16_t DataLanguage() const override { return language; }
    bool FixedLineFormat90() const override { return gaeb90; }
    bool NationalLineFormat() const override { return national; }

    kw::ComPtr<kw::IAvaUiValueConverter> converter;
    int16_t language = 1;
    bool gaeb90 = false;
    bool national = false;

private:
    int16_t currency_;
};

// Projects by folder (compared with SamePath); registered as the project data's services
// while it lives, the platform's names answering for the rest.
class TFakeProjectManager : public kw::TProjectManager, private kw::TProjectDataServices {
public:
    TFakeProjectManager() { previous_ = kw::RegisterProjectDataServices(this); }
    ~TFakeProjectManager() override { kw::RegisterProjectDataServices(previous_); }

    // Opens a project for the folder; the manager owns it.
    TFakeProject& Open(const std::string& folder, int16_t currency)
    {
        auto& slot = projects_[folder];
        slot = std::make_unique<TFakeProject>(currency);
        return *slot;
    }
    void SetActive(TFakeProject* project) { active_ = project; }

    kw::TProjectInfo* ActiveProject() override { return active_; }
    kw::TProjectInfo* GetProject(const std::string& APath) override
    {
        ++getProjectCalls;
        for (auto& [folder, project] : projects_) {
            if (kw::SamePath(folder, APath)) return project.get();
        }
        return nullptr;
    }
    int getProjectCalls = 0;

private:
    void ReadNetUserName(std::string& UserName, std::string& Result) override
    {
        UserName = Result = kw::GetUserName().value_or(std::string());
    }
    void GetMachineName(std::string& Name) override { Name = kw::GetComputerName().value_or("Def_Machine"); }
    kw::TProjectManager& ProjectManager() override { return *this; }

    std::map<std::string, std::unique_ptr<TFakeProject>> projects_;
    TFakeProject* active_ = nullptr;
    kw::TProjectDataServices* previous_ = nullptr;
};

// Configuration values as fields; installed as the accessor while it lives.
class TFakeConfigValues : public kw::IConfigValues {
public:
    TFakeConfigValues() { previous_ = kw::SetConfigValues(this); }
    ~TFakeConfigValues() override { kw::SetConfigValues(previous_); }
    TFakeConfigValues(const TFakeConfigValues&) = delete;
    TFakeConfigValues& operator=(const TFakeConfigValues&) = delete;

    std::string ObjektstammDirectory() override { return objektstamm; }
    std::string ObjektDirectory() override { return objekt; }
    std::string UserDirectory() override { return user; }
    std::string BasisDirectory() override { return basis; }
    bool CodeUmwandlung() override { return codeUmwandlung; }
    int16_t IdBasisWae() override { return idBasisWae; }
    std::string CurrentUserName() override { return currentUser; }

    std::string objektstamm, objekt, user, basis, currentUser;
    bool codeUmwandlung = false;
    int16_t idBasisWae = 0;

private:
    kw::IConfigValues* previous_ = nullptr;
};

}  // namespace kwtest
