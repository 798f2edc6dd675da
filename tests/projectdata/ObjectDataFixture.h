// The project-folder fixture of the settings tests: a temporary installation (hooks, a fixed
// clock, the process-wide state), configuration values with a project root in a temporary
// folder, one project folder below it, and a recorder of the boxes and debug output.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DebugOutput.h"
#include "DebugOutputRecorder.h"
#include "FakeProjectData.h"
#include "ProcessState.h"
#include "TempDir.h"
#include "TempInstallation.h"
#include "UiRecorder.h"

namespace kwtest {

class ObjectDataTest : public ::testing::Test {
protected:
    ObjectDataTest()
    {
        root = root_.path().string() + "/";
        config.objektstamm = root;
        folder = root + "P1/";
        std::filesystem::create_directories(folder);
        config.objekt = folder;
        previousDebug_ = kw::SetDebugOutput(&debug);
    }
    ~ObjectDataTest() override { kw::SetDebugOutput(previousDebug_); }

    std::string Ini() const { return folder + "ObjectData.Ini"; }

    // A console process: the running version is the fixed console version.
    struct ConsoleProcess {
        ConsoleProcess() { kw::SetConsoleProcess(true); }
        ~ConsoleProcess() { kw::SetConsoleProcess(false); }
    } console_;
    TempInstallation installation;
    TempDir root_;
    TFakeConfigValues config;
    UiRecorder ui;
    DebugOutputRecorder debug;
    std::string root, folder;

private:
    kw::IDebugOutput* previousDebug_ = nullptr;
};

}  // namespace kwtest
