#include "QUtils_Locking.h"

#include <mutex>

#include "Clock.h"
#include "ConfigValues.h"
#include "Exception.h"
#include "Files.h"
#include "Format.h"
#include "KWdebug.h"
#include "PathText.h"
#include "QUtils_Modul.h"
#include "SysErrorMessage.h"

namespace kw {

std::atomic<bool> QuietLocking{false};

namespace {

std::mutex g_mu;
TLockWaitHandlerFactory g_handlerFactory;  // guarded by g_mu
TLockUsersReader g_usersReader;            // guarded by g_mu

template <class T>
T Copy(const T& hook)
{
    std::lock_guard lock(g_mu);
    return hook;
}

// The other users holding locks in the folder, joined by ", ".
std::string OtherLockUsers(const std::string& Folder)
{
    const TLockUsersReader reader = Copy(g_usersReader);
    if (!reader) return {};
    const std::string self = ConfigValues().CurrentUserName();
    std::string joined;
    for (const std::string& user : reader(Folder)) {
        if (user.empty() || user == kStandardUserName || user == self) continue;
        if (!joined.empty()) joined += ", ";
        joined += user;
    }
    return joined;
}

std::string WaitMessage(uint32_t Error, const std::string& FileName)
{
    const std::string folder = ExtractFilePath(FileName);
    const std::string users = OtherLockUsers(folder);
    std::string texts = cLoadStr(kLockStreamTextFolder);
    if (!users.empty()) texts += "\r\n" + cLoadStr(kLockStreamTextUsers);
    texts += "\r\n" + cLoadStr(kLockStreamTextWait);
    std::string formatted;
    try {
        formatted = Format(texts, {folder, users});
    } catch (const Exception&) {
        formatted = texts;  // a text of the embedding program that does not fit its arguments
    }
    return SysErrorMessage(Error) + "\r\n" + formatted;
}

// One pass: up to kLockStreamTries tries; 0 or the last try's error.
uint32_t LockPass(int32_t Fd, int64_t Offset, int64_t Length, bool Lock)
{
    uint32_t error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kLockStreamTries; ++attempt) {
        if (attempt > 0) SleepMs(kLockStreamRetryWaitMs);
        error = Lock ? FileLockRangeWait(Fd, Offset, Length, FileLockMode::Exclusive, kLockStreamTryWaitMs)
                     : FileUnlockRange(Fd, Offset, Length);
        // A range this open does not hold is already unlocked: the stream's unlock is done,
        // although the file layer reports it as not locked (158), as the host does.
        if (!Lock && error == ERROR_NOT_LOCKED) error = ERROR_SUCCESS;
        if (error == ERROR_SUCCESS) break;
    }
    return error;
}

}  // namespace

TLockWaitHandlerFactory SetLockWaitHandlerFactory(TLockWaitHandlerFactory Factory)
{
    std::lock_guard lock(g_mu);
    std::swap(g_handlerFactory, Factory);
    return Factory;
}

TLockUsersReader SetLockUsersReader(TLockUsersReader Reader)
{
    std::lock_guard lock(g_mu);
    std::swap(g_usersReader, Reader);
    return Reader;
}

int32_t DoLockingStream(TKwFileStream& Stream, const std::string& FileName, int32_t Offset, int32_t Count,
                        bool Lock)
{
    if (Stream.IsControlStream()) {
        KwAssertFailed(kLockStreamControlStreamAssert, __FILE__, __LINE__);
        return kLockStreamOk;
    }
    const TLockWaitHandlerFactory factory = Copy(g_handlerFactory);
    ComPtr<IWaitingForLock> handler = factory ? factory() : nullptr;
    // The offset is the system's unsigned 32-bit request offset.
    const int64_t offset = static_cast<uint32_t>(Offset);
    const int64_t length = Count < 0 ? 0 : Count;

    int32_t result = kLockStreamGaveUp;
    for (;;) {
        const uint32_t error = LockPass(Stream.Handle(), offset, length, Lock);
        bool giveUp = true;
        if (error == ERROR_SUCCESS) {
            result = kLockStreamOk;
        } else if (handler && !QuietLocking.load()) {
            handler->SendWaiting(WaitMessage(error, FileName), kLockStreamCaption, true);
            giveUp = handler->GetWaitingCanceled();
        }
        if (handler) handler->SendBusy();
        if (giveUp) break;
    }
    if (handler) handler->SendWaitingDone();
    return result;
}

}  // namespace kw
