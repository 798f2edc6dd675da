// The OEM branding record: the names, addresses, settings and pictures of the edition that the
// branding loader fills from the partner's branding library. Declared here for the loader; the
// project data implements it. One thread at a time per object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AvaRecordIntf.h"
#include "Picture.h"

namespace kw {

// Lines of the branding text the record takes (line 0 goes in parts), and its pictures.
inline constexpr int32_t kOemFirstLine = 1;
inline constexpr int32_t kOemLastLine = 36;
inline constexpr int32_t kOemFirstPart = 1;
inline constexpr int32_t kOemLastPart = 5;
inline constexpr int32_t kOemPictureCount = 14;  // pictures 0 to 13
// Lines that carry a text the loader reads back through a getter below.
inline constexpr int32_t kOemLineWebAddress = 12;
inline constexpr int32_t kOemLineWebAddress2 = 19;
inline constexpr int32_t kOemLineAvaIniPath = 20;
inline constexpr int32_t kOemLineModuleName = 32;

// Methods in their slot order after IAvaRecord's (0-8). Texts are UTF-8; the loader cuts
// them as the branding format says before they arrive here.
struct IAvaOemRecord : IAvaRecord {
    static constexpr GUID iid = MakeGuid("{E89DF482-FE6B-43F0-8D9D-B5E908A7EC54}");

    // 9: the text of branding line ALine (kOemFirstLine to kOemLastLine); other lines are ignored.
    virtual void SetLineText(int32_t ALine, const std::string& AText) = 0;
    // 10: part APart (kOemFirstPart to kOemLastPart) of branding line 0; other parts are ignored.
    virtual void SetLinePart(int32_t APart, const std::string& AText) = 0;
    // 11-17: the texts read back: main product name (part 1), the Tessly product name (part 3),
    // module name, web address, second web address, installed-versions path, OEM name.
    virtual std::string MainProductName() = 0;
    virtual std::string TesslyProductName() = 0;
    virtual std::string ModuleName() = 0;
    virtual std::string WebAddress() = 0;
    virtual std::string WebAddress2() = 0;
    virtual std::string AvaIniPath() = 0;
    virtual std::string OemName() = 0;
    // 18: the product name of the running module.
    virtual void SetCurrentProductName(const std::string& AText) = 0;
    // 19: the maker's name.
    virtual void SetMakerName(const std::string& AText) = 0;
    // 20: the flag the loader sets once the lines up to 10 are stored.
    virtual void SetBrandingFlag(bool AValue) = 0;
    // 21: takes APicture as the record's main picture (the record owns it from now on).
    virtual void SetMainPicture(std::unique_ptr<TKwPicture> APicture) = 0;
    // 22: the main picture (owned by the record), or nullptr.
    virtual TKwPicture* MainPicture() = 0;
    // 23: picture AIndex (0 to kOemPictureCount - 1), owned by the record; nullptr where the
    // record has none.
    virtual TKwPicture* Picture(int32_t AIndex) = 0;

protected:
    ~IAvaOemRecord() = default;
};

}  // namespace kw
