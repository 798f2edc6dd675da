// Shared pieces of Helvik's tests: where the stand-in libraries lie, their journal, and a
// scope that points the program folder at a test folder. One test thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "DllCase.h"
#include "TextCodec.h"
#include "TempDir.h"
#include "TestScopes.h"

namespace kwtest {

// Folder of a stand-in variant ("pdf_a", "pdf_b", "tamblin", "lacking").
inline std::string FakeFolder(const std::string& variant)
{
    return std::string(KW_FAKES_DIR) + "/helvik/" + variant;
}

// The journal of the stand-ins for one test: KW_FAKE_LOG points into a temp folder.
class FakeJournal {
public:
    FakeJournal() : env_("KW_FAKE_LOG", dir_.file("journal.txt")) {}
    // The journal's lines so far.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        const std::string all = ReadFileBytes(dir_.file("journal.txt"));
        std::size_t at = 0;
        while (at < all.size()) {
            const std::size_t end = all.find('\n', at);
            lines.push_back(all.substr(at, end - at));
            at = end == std::string::npos ? all.size() : end + 1;
        }
        return lines;
    }

private:
    TempDir dir_;
    ScopedEnv env_;
};

// A BSTR for the scope of a test, from UTF-16 or from UTF-8.
class Bstr {
public:
    explicit Bstr(const char16_t* s) : s_(SysAllocString(s)) {}
    explicit Bstr(const std::string& utf8)
    {
        const std::u16string wide = kw::Utf8ToUtf16(utf8);
        s_ = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
    }
    ~Bstr() { SysFreeString(s_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return s_; }

private:
    BSTR s_;
};

// Points the program folder at folder for the scope; KW_DLL_PATH is removed.
class ScopedProgramFolder {
public:
    explicit ScopedProgramFolder(const std::string& folder) : env_("KW_DLL_PATH", nullptr)
    {
        kw::SetProgramFolder(folder);
    }
    ~ScopedProgramFolder() { kw::SetProgramFolder(""); }
    ScopedProgramFolder(const ScopedProgramFolder&) = delete;
    ScopedProgramFolder& operator=(const ScopedProgramFolder&) = delete;

private:
    ScopedEnv env_;
};

}  // namespace kwtest
