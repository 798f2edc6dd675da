// What the foundation uses of the project data: the workstation and network user names, the
// project manager with its opened projects, a project's currency and its currency converter.
// The project data registers its implementation here; until then the forwarders answer from
// the platform and no project is open. Called on the thread that uses the framework.
#pragma once

#include <cstdint>
#include <string>

#include "Interfaces.h"
#include "QTypen.h"

namespace kw {

// The machine name used when the system tells none.
inline constexpr char kDefaultMachineName[] = "Def_Machine";

// Converts amounts into a project's currency. Methods in their slot order (IInterface holds
// 0-2); the foundation calls only slot 16, the slots before it belong to the project data.
struct IAvaUiValueConverter : IInterface {
    static constexpr GUID iid = MakeGuid("{6F1C2A0E-93B4-4D57-8E21-5A7C0D3B9F14}");

    virtual void Slot3() {}
    virtual void Slot4() {}
    virtual void Slot5() {}
    virtual void Slot6() {}
    virtual void Slot7() {}
    virtual void Slot8() {}
    virtual void Slot9() {}
    virtual void Slot10() {}
    virtual void Slot11() {}
    virtual void Slot12() {}
    virtual void Slot13() {}
    virtual void Slot14() {}
    virtual void Slot15() {}
    // 16: converts Src into the project's currency and writes amount and currency id into Dst;
    // callers pass AUseProjectCurrency true.
    virtual void ConvertToProjectCurrency(const t_WaeBetrag& Src, bool AUseProjectCurrency, t_WaeBetrag& Dst) = 0;

protected:
    ~IAvaUiValueConverter() = default;
};

// The print options of the tender that a bill-of-quantities header takes over for the switches
// it has not set itself.
enum class TAvPrintOption : std::uint8_t {
    DruckeVortext, DruckeMengen, KtextDrucken, LTextdrucken, OZDrucken, StlbNrDrucken, Kogrdruck,
    Teilmengendruck, Preisedrucken, UnformatiertDrucken, NurBieterAngaben, VollstaendigeOZ,
    OZvorHinweistexten, PersistentPrintedPreText, NurTitelsummen, FormFeedBG, DruckeMengenermittlung,
    LKTextDrucken, Unterschriftdrucken, MatLohnDrucken
};

// The settings of one opened project, as far as the layers below the project data read them.
class TProjectData {
public:
    virtual ~TProjectData() = default;
    // The project's currency id.
    virtual int16_t IdWaehrung() const = 0;
    // The long short-text mode (0 to 2).
    virtual std::uint8_t UseLongKT() const = 0;
    // The VAT rate in percent.
    virtual double Mwst() const = 0;
    // One print option of the tender.
    virtual bool PrintOptionAV(TAvPrintOption AOption) const = 0;
    // The mask of position numbers (UTF-8).
    virtual std::string OZFormat() const = 0;
    // Numbering step and automatic numbering of position numbers on level AIndex (0 to 9).
    virtual int32_t GetOZSchrittweiteGT(int32_t AIndex) const = 0;
    virtual bool GetOZAutoNumGT(int32_t AIndex) const = 0;
    // Catalogue position numbers are used.
    virtual bool useKatOZ() const = 0;
    // The project number (UTF-8).
    virtual std::string Identifier() const = 0;
    // The project's data language (texts written with language -1 take it).
    virtual int16_t DataLanguage() const = 0;
    // The project follows the fixed-width line rules of the 1990 exchange format, or the
    // national standard's; text headers take their line width from them.
    virtual bool FixedLineFormat90() const = 0;
    virtual bool NationalLineFormat() const = 0;
};

// One opened project folder. Owned by the project manager; references stay valid until the
// project is closed or the manager is destroyed.
class TProjectInfo {
public:
    virtual ~TProjectInfo() = default;
    virtual TProjectData& ProjectData() = 0;
    // The project folder, with a trailing path separator.
    virtual std::string Directory() = 0;
    // The project's currency converter; may be empty.
    virtual ComPtr<IAvaUiValueConverter> Converter() = 0;
};

// The process-wide project manager. The base class is the manager while the project data has
// registered none: no project is active, none is found, closing changes nothing.
class TProjectManager {
public:
    TProjectManager() = default;
    virtual ~TProjectManager() = default;
    TProjectManager(const TProjectManager&) = delete;
    TProjectManager& operator=(const TProjectManager&) = delete;

    // The active project, or nullptr.
    virtual TProjectInfo* ActiveProject() { return nullptr; }
    // The opened project of the folder (expanded like every project path), loaded or opened
    // when the folder exists; nullptr when the folder does not exist.
    virtual TProjectInfo* GetProject(const std::string& APath);
    // Closes the opened project of the folder unless it is in use as active project, catalogue
    // or transfer project; a folder without an opened project changes nothing.
    virtual void CloseProject(const std::string& APath);
};

// The project data's side of these services.
class TProjectDataServices {
public:
    virtual ~TProjectDataServices() = default;
    // The user name of the default network connection in both arguments, or both empty.
    virtual void ReadNetUserName(std::string& UserName, std::string& Result) = 0;
    // The workstation name (determined once per process).
    virtual void GetMachineName(std::string& Name) = 0;
    virtual TProjectManager& ProjectManager() = 0;
};

// Registers the project data's services (borrowed; they must outlive their use) and returns the
// previous ones; nullptr returns to the platform's answers.
TProjectDataServices* RegisterProjectDataServices(TProjectDataServices* services) noexcept;

// Unregistered: the platform's user name (both empty when it tells none).
void ReadNetUserName(std::string& UserName, std::string& Result);
// Unregistered: the platform's computer name, kDefaultMachineName when it tells none.
void GetMachineName(std::string& Name);
// Unregistered: a manager without projects. Never fails.
TProjectManager& ProjectManager();

}  // namespace kw
