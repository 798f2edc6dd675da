/*
 * Leaves a request and its answer as debug files. AddProcessParameter names each file from the
 * clock and hands its text to WriteTextFile, which encodes it, fills a temporary file beside the
 * target and renames that into place. The target name is thus not touched until the content is
 * complete.
 */
#include "c_Protocoll.h"

#include <cstdio>

#include "Clock.h"
#include "Files.h"
#include "Interfaces.h"
#include "NewGuid.h"
#include "c_Norvane_Utils.h"

namespace kw {

namespace {

std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Short date "yyyy_MM_dd" and the long time format with "_" as separator.
std::string StampOf(const TLocalDateTime& t) {
    char date[32];
    std::snprintf(date, sizeof date, "%04d_%02d_%02d", t.year, t.month, t.day);
    std::string stamp = date;
    stamp += '_';
    const std::string format = ProtocollLongTimeFormat;
    // A known token takes two characters, anything else is copied singly: 9:05:02 turns hh_nn_ss
    // into 09_05_02.
    for (size_t i = 0; i < format.size();) {
        const std::string_view rest = std::string_view(format).substr(i);
        if (rest.starts_with("hh")) {
            stamp += TwoDigits(t.hour);
            i += 2;
        } else if (rest.starts_with("nn")) {
            stamp += TwoDigits(t.minute);
            i += 2;
        } else if (rest.starts_with("ss")) {
            stamp += TwoDigits(t.second);
            i += 2;
        } else {
            stamp += format[i++];
        }
    }
    return stamp;
}

// Staying in the target's folder keeps the later rename within one directory; the fresh GUID gives
// each attempt a new name.
std::string TempNameBeside(const std::string& AFileName) {
    return ExtractFilePath(AFileName) + ".kw-" + GuidToString(NewGuid()) + ".tmp";
}

}  // namespace

// The stamp stops at seconds, so a later file of the same kind and folder within one second
// replaces the earlier.
std::string ProtocollFileName(const std::string& AFolder, const char* AKind) {
    return IncludeTrailingSlash(AFolder) + "[" + StampOf(NowLocal()) + "]_" + AKind + ".XML";
}

bool WriteTextFile(const std::string& AFileName, const std::u16string& AText) {
    std::string bytes;
    bytes.reserve(AText.size() * 2);
    // Low byte first: U+20AC becomes AC 20.
    for (const char16_t unit : AText) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }

    int32_t fd = -1;
    std::string temp;
    // Only a name collision earns another attempt; any other error ends the write.
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        temp = TempNameBeside(AFileName);
        const uint32_t error =
            FileOpen(temp, FileAccess::ReadWrite, FileShare::None, FileDisposition::CreateNew, fd, kFilePrivate);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_EXISTS) return false;
    }
    if (fd < 0) return false;

    size_t done = 0;
    const bool written =
        bytes.empty() || (FileWrite(fd, bytes.data(), bytes.size(), done) == ERROR_SUCCESS && done == bytes.size());
    // Closed even after a failed write, and before the rename; an error on closing counts as
    // failure too.
    const bool closed = FileClose(fd) == ERROR_SUCCESS;
    // Replacing the target is what this write promises; a link at the target is replaced,
    // never followed.
    if (!written || !closed || FileReplace(temp, AFileName) != ERROR_SUCCESS) {
        FileDeleteIfUnused(temp);
        return false;
    }
    return true;
}

bool TProtocoll::AddProcessParameter(const std::u16string& ARequest, const std::u16string& AResponse) {
    const std::string folder = TempPath();
    if (!WriteTextFile(ProtocollFileName(folder, "Request"), ARequest)) return false;
    return WriteTextFile(ProtocollFileName(folder, "Response"), AResponse);
}

}  // namespace kw
