/*
 * Splits one input into three old project files, loads their folder and checks the ini found there
 * afterwards. The first load may end with an error, but the ini must still be readable, and a
 * second object must load it with success. The embedding and the quiet hook are set up once and
 * stay for the process, while the folder is emptied for each input.
 */
#include "LegacyFuzz.h"

#include <filesystem>
#include <string>

#include "FuzzScratch.h"
#include "PrivateProfile.h"
#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "UiHook.h"
#include "c_ObjectData.h"

namespace kw {

namespace {

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

// Reads two bytes, low byte first, and folds them into 0 to left. The + 1 lets a length take
// everything and avoids a modulo by zero. Bytes 5 and 1 give 261, and with left = 100 the result
// is 261 % 101 = 59. The caller must make sure that both bytes exist.
size_t Length(const uint8_t* data, size_t at, size_t left) {
    const size_t n = static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8;
    return n % (left + 1);
}

}  // namespace

void FuzzLegacyFolder(const uint8_t* data, std::size_t size) {
    static TReferenceEmbedding embedding;
    static kwfuzz::QuietUi quiet;
    static IUiHook* previous = [] {
        ShowExceptions.store(false);
        return SetUiHook(&quiet);
    }();
    (void)previous;
    const std::string folder = kwfuzz::ScratchFolder() + "/legacy/";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);

    std::string main, ext, text;
    if (size >= 4) {
        const uint8_t* rest = data + 4;
        size_t left = size - 4;
        const size_t n1 = Length(data, 0, left);
        main.assign(reinterpret_cast<const char*>(rest), n1);
        rest += n1;
        left -= n1;
        // Measured against what the first file left over, so the three parts never reach past the
        // input.
        const size_t n2 = Length(data, 2, left);
        ext.assign(reinterpret_cast<const char*>(rest), n2);
        text.assign(reinterpret_cast<const char*>(rest + n2), left - n2);
    } else {
        // Too short for both length fields: all bytes go to the first file and the other two are
        // empty.
        main.assign(reinterpret_cast<const char*>(data), size);
    }
    Require(kwfuzz::WriteScratchFile(folder + kProjectDataLegacyName, main));
    Require(kwfuzz::WriteScratchFile(folder + kProjectDataExtName, ext));
    Require(kwfuzz::WriteScratchFile(folder + kProjectTextLegacyName, text));

    try {
        TProjectInfoImpl project;
        project.SetDirectory(folder);
        project.Load();
    } catch (std::exception&) {
        // A load may end with an error; it must not crash.
    }
    std::string bytes;
    Require(ProfileReadFileBytes(folder + kObjectDataIniName, bytes) == 0);
    const ProfileDocument doc = ProfileDocument::Parse(bytes);
    const std::vector<std::string> sections = doc.SectionNames();
    Require(!sections.empty() && sections.front() == kObjectDataGlobals);
    Require(doc.ReadString(kObjectDataGlobals, "FileTyp") == std::optional<std::string>(kObjectDataFileTyp));
    TProjectInfoImpl again;
    again.SetDirectory(folder);
    again.Load();
    Require(again.ProjectData().LastResult());
}

}  // namespace kw
