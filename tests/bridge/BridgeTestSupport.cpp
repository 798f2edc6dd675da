/*
 * Converts between UTF-8 test texts and BSTR variants, places fake libraries in test folders and
 * turns the fakes' log into records. A FakeLog sets KW_FAKE_LOG when it is built, so it has to
 * exist before the calls it should see. Each Calls() reads the file again, and the filtered form
 * works on that fresh result.
 */
#include "BridgeTestSupport.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "TextCodec.h"

namespace kwtest {

Var::Var(const std::string& text) {
    VariantInit(&v);
    const std::u16string u = kw::Utf8ToUtf16(text);
    v.vt = VT_BSTR;
    // The explicit length keeps embedded null characters; the destructor's VariantClear frees the
    // string.
    v.u.bstrVal = SysAllocStringLen(u.data(), static_cast<uint32_t>(u.size()));
}

std::string Var::Text() const {
    if (v.vt != VT_BSTR || !v.u.bstrVal) return std::string();
    return kw::Utf16ToUtf8(std::u16string(v.u.bstrVal, SysStringLen(v.u.bstrVal)));
}

FakeLog::FakeLog(const TempDir& dir) : path_(dir.file("fake-calls.log")), env_("KW_FAKE_LOG", path_) {}

FakeLog::~FakeLog() = default;

std::vector<FakeCall> FakeLog::Calls() const {
    std::vector<FakeCall> calls;
    std::istringstream lines(ReadFileBytes(path_));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // Pads a short line with empty fields and drops surplus ones, so the eight indexes below
        // are valid.
        f.resize(8);
        calls.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
    }
    return calls;
}

std::vector<FakeCall> FakeLog::Calls(const std::string& function, const std::string& kind) const {
    std::vector<FakeCall> out;
    for (const FakeCall& c : Calls())
        if (c.Function == function && (kind.empty() || c.Kind == kind)) out.push_back(c);
    return out;
}

void FakeLog::Clear() const { std::filesystem::remove(path_); }

std::string CopyFake(const std::string& variant, const std::string& file, const std::string& folder,
                     const std::string& as) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const fs::path target = fs::path(folder) / (as.empty() ? file : as);
    fs::copy_file(fs::path(KW_FAKES_DIR) / variant / file, target, fs::copy_options::overwrite_existing);
    return target.string();
}

}  // namespace kwtest
