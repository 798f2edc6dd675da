#include "c_Protocoll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "Clock.h"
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

std::string TempNameBeside(const std::string& AFileName) {
    static std::random_device device;
    static std::mt19937_64 generator(device());
    const size_t slash = AFileName.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : AFileName.substr(0, slash + 1);
    char name[40];
    std::snprintf(name, sizeof name, ".kw-%016llx.tmp", static_cast<unsigned long long>(generator()));
    return folder + name;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string ProtocollFileName(const std::string& AFolder, const char* AKind) {
    return IncludeTrailingSeparator(AFolder) + "[" + StampOf(NowLocal()) + "]_" + AKind + ".XML";
}

bool WriteTextFile(const std::string& AFileName, const std::u16string& AText) {
    std::string bytes;
    bytes.reserve(AText.size() * 2);
    for (const char16_t unit : AText) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }

    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = TempNameBeside(AFileName);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    const bool written = WriteAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), AFileName.c_str()) != 0) {
        ::unlink(temp.c_str());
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
