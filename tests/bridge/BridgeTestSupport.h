// Helpers of the bridge tests: copies of the fake siblings in private folders, the
// fakes' call log, environment settings and VARIANTs that clean up after themselves.
#pragma once

#include <string>
#include <vector>

#include "TempDir.h"
#include "TestScopes.h"
#include "kw_com.h"

namespace kwtest {

// A VARIANT owned by the test: empty, or a BSTR of a UTF-8 text.
struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    explicit Var(const std::string& text);
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    // The BSTR's text as UTF-8; empty for any other content.
    std::string Text() const;
};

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
    ScopedEnv env_;
};

// Copies the fake file `file` of `variant` into `folder` (created when missing) under
// `as` (default: the same name). Returns the copy's full path.
std::string CopyFake(const std::string& variant, const std::string& file, const std::string& folder,
                     const std::string& as = std::string());

}  // namespace kwtest
