// Byte-range locking of a file stream with retries: a lock that another process holds is
// retried, and the user is told who holds locks in the file's folder and may give up, through
// the lock-wait handler that the database layer supplies. Called on the thread that waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "IWaitingForLock.h"
#include "KwFileStream.h"

namespace kw {

// Results of DoLockingStream.
inline constexpr int32_t kLockStreamOk = 0;
inline constexpr int32_t kLockStreamGaveUp = 3;
// One pass: up to kLockStreamTries tries, kLockStreamRetryWaitMs before each but the first; a
// lock try waits at most kLockStreamTryWaitMs for the range.
inline constexpr int kLockStreamTries = 4;
inline constexpr uint32_t kLockStreamRetryWaitMs = 100;
inline constexpr uint32_t kLockStreamTryWaitMs = 3000;
// The message parts (texts of the embedding program) and the caption of the wait message.
inline constexpr int32_t kLockStreamTextFolder = 46234;
inline constexpr int32_t kLockStreamTextUsers = 46235;
inline constexpr int32_t kLockStreamTextWait = 46236;
inline constexpr char kLockStreamCaption[] = "Lock Fehler: DoLockingStream";
inline constexpr char kLockStreamControlStreamAssert[] = "Attempt to use locking with TControlStream";
// The lock user the message never names.
inline constexpr char kStandardUserName[] = "Standard User";

// When true, DoLockingStream gives up without a message; false at load, set only by the
// embedding program.
extern std::atomic<bool> QuietLocking;

// Where the lock-wait handler of the progress kind comes from (the database layer installs it);
// without a factory, or when it gives none, a failed pass gives up.
using TLockWaitHandlerFactory = std::function<ComPtr<IWaitingForLock>()>;
// The names of the users that hold locks in a folder (the folder's lock-user list); empty
// without a reader.
using TLockUsersReader = std::function<std::vector<std::string>(const std::string& Folder)>;
// Install a hook and return the previous one; an empty function removes it.
TLockWaitHandlerFactory SetLockWaitHandlerFactory(TLockWaitHandlerFactory Factory);
TLockUsersReader SetLockUsersReader(TLockUsersReader Reader);

// Locks (Lock true) or unlocks Count bytes from Offset of the stream's file: passes of up to
// four tries until one succeeds; after a failed pass the handler shows the system error and
// the users holding locks in FileName's folder and is asked whether waiting was cancelled.
// Returns kLockStreamOk on success, kLockStreamGaveUp when cancelled, quiet, or without a
// handler. A negative Count counts as 0 (nothing is locked); unlocking a range that is not
// locked succeeds. The control file's stream is refused through the assertion hook (result 0).
int32_t DoLockingStream(TKwFileStream& Stream, const std::string& FileName, int32_t Offset, int32_t Count,
                        bool Lock);

}  // namespace kw
