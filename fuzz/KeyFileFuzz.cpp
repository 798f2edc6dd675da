/*
 * Runs one input either through the key engine, as a key file behind its own node cache, or
 * through the data-file header functions. RunKeyFileInput sets the hooks and picks the side by the
 * first byte. On the key side the scratch file is rewritten, a fresh cache is swapped in, the key
 * operations run, and then no node may still be held. The key file's descriptor stays open between
 * inputs, and the hooks and the current cache are global, so inputs must run one after another.
 */
#include "KeyFileFuzz.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "AnsiString.h"
#include "DefaultNodeCache.h"
#include "Files.h"
#include "ProcessExit.h"
#include "UiHook.h"
#include "kernel/DbKernelHeader.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/OpSys.h"

namespace kwfuzz {
namespace {

using namespace kw;

constexpr std::uint16_t kFile = 1;
constexpr std::size_t kMaxFileBytes = 64 * kKeyNodeSize;
// Bounds each walk, so that a damaged file whose nodes lead round in a ring cannot keep it going
// for ever.
constexpr int kWalkSteps = 64;

struct FatalStop : std::runtime_error {
    FatalStop() : std::runtime_error("fatal stop") {}
};

// A silent user: the fatal stop's box must not print for every input.
class QuietUi final : public IUiHook {
public:
    int MessageBox(HWND, std::string_view, std::string_view, uint32_t) override { return IDOK; }
    int MessageDlg(std::string_view, TMsgDlgType, TMsgDlgButtons, int) override { return mrOk; }
    void ShowException(std::string_view) override {}
    HWND ActiveWindow() override { return 0; }
};

// The scratch files, created once per process in a private folder (mode 0700, a new name)
// below the temp folder, so nothing another user planted there is ever opened.
struct Scratch {
    std::string folder, keyPath, dataPath;
    std::int32_t keyFd = -1;

    Scratch() {
        AnsiString tmp;
        GetTempFolder(tmp);
        std::string dir = tmp.ToUtf8();
        if (dir.empty()) dir = "/tmp/";
        if (dir.back() != '/') dir += '/';
        std::string pattern = dir + "kwfuzz.XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder in " + dir);
        folder = pattern;
        const std::string stem = folder + "/keys";
        keyPath = stem + ".QF1";
        dataPath = stem + ".QF0";
        std::uint16_t err = 0;
        keyFd = iOS_FileOpen(keyPath.c_str(), err, OS_CREATE);
    }
    ~Scratch() {
        if (keyFd > 0) iOS_FileClose(keyFd);
        std::uint16_t err = 0;
        // Both files go first, because rmdir removes only an empty folder.
        iOS_FileOpen(keyPath.c_str(), err, OS_DELETE);
        iOS_FileOpen(dataPath.c_str(), err, OS_DELETE);
        ::rmdir(folder.c_str());
    }
};

Scratch& TheScratch() {
    static Scratch s;
    return s;
}

Dbt_Key KeyFrom(const std::uint8_t* p, std::size_t n, std::int32_t recPos) {
    Dbt_Key k;
    // Clearing the whole struct pads a short key with zeros and leaves no chance bytes that would
    // make runs differ.
    std::memset(&k, 0, sizeof k);
    if (n > 0) std::memcpy(k.achKey, p, std::min<std::size_t>(n, kDbKeyBytes));
    k.lRecPos = recPos;
    return k;
}

void RunKeyOps(std::uint8_t type, const std::uint8_t* params, std::size_t n) {
    // Keys come from the parameter bytes: each op takes the next 13 bytes (1 length + 12 key).
    std::size_t at = 0;
    // Takes one length byte modulo 14, then that many key bytes, cut to what is left. With n = 5,
    // at = 0 and a first byte of 20, the length is 6, cut to 4, and at becomes 5. Once the bytes
    // are used up, each further key is empty and only recPos tells them apart.
    auto nextKey = [&](std::int32_t recPos) {
        if (at >= n) return KeyFrom(nullptr, 0, recPos);
        const std::size_t len = std::min<std::size_t>(params[at] % 14, n - at - 1);
        Dbt_Key k = KeyFrom(params + at + 1, len, recPos);
        at += 1 + len;
        return k;
    };
    Dbt_Key k = nextKey(0);
    KeyFirstMatch(type, kFile, k);
    Dbt_Key walk = k;
    for (int i = 0; i < kWalkSteps && FindNext(type, kFile, walk) == 0; ++i) {
    }
    k = nextKey(0);
    KeyLastMatch(type, kFile, k);
    // The walk moves a copy, so k keeps what KeyLastMatch left in it for the match and count calls
    // below.
    walk = k;
    for (int i = 0; i < kWalkSteps && FindPrev(type, kFile, walk) == 0; ++i) {
    }
    std::int32_t count = 0;
    DbTachKey out;
    KeyMatchEx(type, kFile, k.achKey, 2, out, 1);
    // The parity of the bytes used so far sets the last flag, so inputs can reach both values.
    MatchesCount(type, kFile, k.achKey, 1, count, at % 2 == 0);
    // When the parameter bytes have run out, both keys are empty with the same position i, so the
    // delete names the key just inserted.
    for (int i = 0; i < 4; ++i) {
        const Dbt_Key ins = nextKey(i);
        KeyInsert(type, kFile, ins);
        const Dbt_Key del = nextKey(i);
        KeyDelete(type, kFile, del);
    }
}

int RunKeyFile(const std::uint8_t* data, std::size_t size) {
    Scratch& s = TheScratch();
    if (s.keyFd <= 0) return 0;
    // Layout of the input: 1 byte parameter length p, p parameter bytes, then the file.
    const std::size_t p = size > 0 ? std::min<std::size_t>(data[0], size - 1) : 0;
    const std::uint8_t* params = data + 1;
    const std::uint8_t* file = data + 1 + p;
    // With size 10 and a first byte of 3, the parameters are bytes 1 to 3 and the file is the 6
    // bytes from byte 4 on. The inner min matters for size 0, where subtracting 1 would wrap
    // round.
    const std::size_t fileBytes = std::min(size - std::min(size, 1 + p), kMaxFileBytes);
    // The descriptor is shared by all inputs, so without the cut a shorter file would keep the
    // tail of the one before.
    FileTruncate(s.keyFd, 0);
    std::size_t done = 0;
    if (fileBytes > 0) FileWriteAt(s.keyFd, file, fileBytes, 0, done);

    TDefaultNodeCache cache;
    cache.SetDebugSink([](const std::string&) {});
    cache.FileAttach(kFile, s.keyFd, s.keyPath.c_str(), 0, 4);
    INodeCache* previous = GetNodeCache();
    SetNodeCache(&cache);
    int stopped = 0;
    try {
        std::uint8_t type = 0;
        if (xKeyFileVersion(kFile, type) == 0) RunKeyOps(type, params, p);
        // Inside the try, so that a fatal stop while flushing is counted like one in the
        // operations.
        cache.FileFlush(kFile);
    } catch (const FatalStop&) {
        stopped = 1;
    }
    // Every way out, the fatal stop included, must have given back every node it held.
    cache.FileReload(kFile, 0);
    if (cache.CachedNodes(kFile) != 0) __builtin_trap();
    // The cache is a local object, so the global pointer must leave it before this function
    // returns.
    SetNodeCache(previous);
    cache.FileDetach(kFile, -1, nullptr, 0, -1);
    return stopped;
}

// The data file is created anew and closed for each input, unlike the key file. The results are
// not looked at: only the way the calls end matters.
void RunHeader(const std::uint8_t* data, std::size_t size) {
    Scratch& s = TheScratch();
    std::uint16_t err = 0;
    const std::int32_t fd = iOS_FileOpen(s.dataPath.c_str(), err, OS_CREATE);
    if (fd <= 0) return;
    std::size_t done = 0;
    FileWriteAt(fd, data, std::min<std::size_t>(size, 97), 0, done);
    std::int32_t version = 0;
    double created = 0;
    iDK_ReadHeader(fd, version, created);
    iDK_IdentifyHandle('A', fd);
    iDK_IdentifyHandle('G', fd);
    iOS_FileClose(fd);
}

}  // namespace

int RunKeyFileInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static QuietUi ui;
    SetUiHook(&ui);
    const TProcessExitHook previousExit = SetProcessExitHook([](int) { throw FatalStop(); });
    int stopped = 0;
    // The mode byte is taken off here, so the callees see the input from its second byte on.
    if (data[0] % 2 == 0) stopped = RunKeyFile(data + 1, size - 1);
    else RunHeader(data + 1, size - 1);
    SetProcessExitHook(previousExit);
    SetUiHook(nullptr);
    return stopped;
}

}  // namespace kwfuzz
