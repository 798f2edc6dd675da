// Helpers of the settings tests: a fixture with a temporary installation and a recording UI,
// file listing and writing in the file's code page. One test thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QVars.h"
#include "TempInstallation.h"
#include "TextCodec.h"
#include "UiRecorder.h"
#include "c_MachineConfig.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "c_UserConfig.h"

namespace kwtest {

class ConfigTest : public ::testing::Test {
protected:
    kw::TSystemInfo* Info() { return kw::SystemInfo(); }
    kw::TSysConfig& Sys() { return *Info()->FSyskonSystem(); }
    kw::TMachineConfig& Machine() { return *Info()->FSyskonMachine(); }
    kw::TUserConfig& User() { return *Info()->FSyskonUser(); }

    // Writes UTF-8 text as the settings files hold it (CP1252).
    void WriteIni(const std::string& path, const std::string& utf8) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, kw::Utf8ToCp1252(utf8));
    }
    std::string ReadIni(const std::string& path) { return kw::Cp1252ToUtf8(ReadFileBytes(path)); }
    // The names in a folder, sorted.
    std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    UiRecorder ui;
    TempInstallation inst;
};

}  // namespace kwtest
