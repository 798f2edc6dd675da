// Test stand-ins for what the foundation reads of the project data and of the configuration:
// a project manager with projects the test opens, a currency converter that records its calls,
// and configuration values the test sets. Each installs itself while it lives. Header-only
// (for tests that link the foundation); one test thread.
#pragma once

#include <array>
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

// A project whose settings are public fields (the defaults of a new project); the folder is
// the one it was opened for.
class TFakeProject : public kw::TProjectInfo, private kw::TProjectData {
public:
    explicit TFakeProject(int16_t currency, std::string folder = {}) : currency_(currency), directory(std::move(folder))
    {
        for (auto& option : printOptionAV) option = false;
        for (auto option : {kw::TAvPrintOption::Unterschriftdrucken, kw::TAvPrintOption::LTextdrucken,
                            kw::TAvPrintOption::OZDrucken, kw::TAvPrintOption::KtextDrucken,
                            kw::TAvPrintOption::VollstaendigeOZ, kw::TAvPrintOption::DruckeMengen,
                            kw::TAvPrintOption::FormFeedBG, kw::TAvPrintOption::PersistentPrintedPreText})
            printOptionAV[static_cast<std::size_t>(option)] = true;
        ozSchrittweiteGT.fill(10);
        ozAutoNumGT.fill(true);
    }
    kw::TProjectData& ProjectData() override { return *this; }
    kw::ComPtr<kw::IAvaUiValueConverter> Converter() override { return converter; }
    std::string Directory() override { return directory; }
    int16_t IdWaehrung() const override { return currency_; }
    std::uint8_t UseLongKT() const override { return useLongKT; }
    double Mwst() const override { return mwst; }
    bool PrintOptionAV(kw::TAvPrintOption AOption) const override
    {
        return printOptionAV[static_cast<std::size_t>(AOption)];
    }
    std::string OZFormat() const override { return ozFormat; }
    int32_t GetOZSchrittweiteGT(int32_t AIndex) const override { return ozSchrittweiteGT.at(static_cast<std::size_t>(AIndex)); }
    bool GetOZAutoNumGT(int32_t AIndex) const override { return ozAutoNumGT.at(static_cast<std::size_t>(AIndex)); }
    bool useKatOZ() const override { return useKatOZ_; }
    std::string Identifier() const override { return identifier; }
    int16_t DataLanguage() const override { return language; }
    bool FixedLineFormat90() const override { return gaeb90; }
    bool NationalLineFormat() const override { return national; }

    kw::ComPtr<kw::IAvaUiValueConverter> converter;
    std::uint8_t useLongKT = 0;
    double mwst = 19.0;
    std::array<bool, static_cast<std::size_t>(kw::TAvPrintOption::MatLohnDrucken) + 1> printOptionAV{};
    std::string ozFormat = "11.22.PPPP";
    std::array<int32_t, 10> ozSchrittweiteGT{};
    std::array<bool, 10> ozAutoNumGT{};
    bool useKatOZ_ = false;
    std::string identifier;
    int16_t language = 1;
    bool gaeb90 = false;
    bool national = false;

private:
    int16_t currency_;

public:
    std::string directory;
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
        slot = std::make_unique<TFakeProject>(currency, folder);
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
