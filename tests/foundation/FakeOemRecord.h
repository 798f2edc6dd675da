// A branding record for tests: keeps what the loader stores, logs every call in order, and
// reads back the texts from the lines and parts they come from (the OEM name from part 2).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AvaOemRecordIntf.h"

namespace kwtest {

// Takes the place of a real branding record and lets a test see what a loader stored and in which
// order. Each text, flag and main picture setter first adds an entry to the call log and then
// keeps the value, while the getters read from the same storage without logging. The functions for
// the raw record are stubs that report no data and no equality.
class FakeOemRecord final : public kw::TInterfacedImpl<kw::IAvaOemRecord> {
public:
    // The record has pictures 0 to pictureCount - 1 (empty at first).
    explicit FakeOemRecord(int pictureCount = 0)
    {
        // A count above kOemPictureCount is cut to it, and the places not filled stay null.
        for (int i = 0; i < pictureCount && i < kw::kOemPictureCount; ++i) pictures[i] = std::make_unique<kw::TKwPicture>();
    }

    void* RecordPointer() override { return nullptr; }
    std::int32_t RecordSize() override { return 0; }
    bool IsEqual(const void*) override { return false; }
    bool IsEqual(kw::IAvaRecord*) override { return false; }
    bool Initialize() override { return true; }
    void Assign(kw::IAvaRecord*) override {}

    void SetLineText(int32_t ALine, const std::string& AText) override
    {
        calls.push_back("line " + std::to_string(ALine));
        lines[ALine] = AText;
    }
    void SetLinePart(int32_t APart, const std::string& AText) override
    {
        calls.push_back("part " + std::to_string(APart));
        parts[APart] = AText;
    }
    // Reading a number that was not set gives an empty text, but the map's index operator also
    // adds an entry for it, so parts and lines can grow through the getters.
    std::string MainProductName() override { return parts[1]; }
    std::string TesslyProductName() override { return parts[3]; }
    std::string ModuleName() override { return lines[32]; }
    std::string WebAddress() override { return lines[12]; }
    std::string WebAddress2() override { return lines[19]; }
    std::string AvaIniPath() override { return lines[20]; }
    std::string OemName() override { return parts[2]; }
    void SetCurrentProductName(const std::string& AText) override
    {
        calls.push_back("product");
        currentProductName = AText;
    }
    void SetMakerName(const std::string& AText) override
    {
        calls.push_back("maker");
        makerName = AText;
    }
    void SetBrandingFlag(bool AValue) override
    {
        calls.push_back("flag");
        flag = AValue;
    }
    void SetMainPicture(std::unique_ptr<kw::TKwPicture> APicture) override
    {
        calls.push_back("main picture");
        // The record owns the picture from here on, and MainPicture() lends out a plain pointer
        // that ends with the next call of this setter.
        mainPicture = std::move(APicture);
    }
    kw::TKwPicture* MainPicture() override { return mainPicture.get(); }
    kw::TKwPicture* Picture(int32_t AIndex) override
    {
        // Null stands for an index out of range as well as for an empty place.
        return AIndex >= 0 && AIndex < kw::kOemPictureCount ? pictures[AIndex].get() : nullptr;
    }

    std::map<int32_t, std::string> lines;
    std::map<int32_t, std::string> parts;
    std::string currentProductName;
    std::string makerName;
    bool flag = false;
    std::unique_ptr<kw::TKwPicture> mainPicture;
    std::array<std::unique_ptr<kw::TKwPicture>, kw::kOemPictureCount> pictures;
    std::vector<std::string> calls;
};

}  // namespace kwtest
