// Helpers of the bridge tests: copies of the fake siblings in private folders and the
// fakes' call log.
#pragma once

#include <string>
#include <vector>

#include "TempDir.h"

namespace kwtest {

// One call line of the fakes' log.
struct FakeCall {
    std::string Kind, Function, Module, Uid, Handle, PathForm, Path, Request;
};

// Points KW_FAKE_LOG at a file of its own for its lifetime and reads it back.
class FakeLog {
public:
    explicit FakeLog(const TempDir& dir);
    ~FakeLog();
    FakeLog(const FakeLog&) = delete;
    FakeLog& operator=(const FakeLog&) = delete;

    std::vector<FakeCall> Calls() const;
    // Calls of one function (and kind, when given).
    std::vector<FakeCall> Calls(const std::string& function, const std::string& kind = std::string()) const;
    void Clear() const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Copies the fake file `file` of `variant` into `folder` (created when missing) under
// `as` (default: the same name). Returns the copy's full path.
std::string CopyFake(const std::string& variant, const std::string& file, const std::string& folder,
                     const std::string& as = std::string());

}  // namespace kwtest
