// The feedback interface of every lock wait: the kernel's record and write locks and the stream
// locking of QUtils report to it while they retry, and ask it whether the user gave up.
// Implemented by the database layer's handlers (progress and empty); called on the thread that waits.
#pragma once

#include <cstdint>
#include <string>

#include "Interfaces.h"

namespace kw {

struct IWaitingForLock : IInterface {
    static constexpr GUID iid = MakeGuid("{D6FD6CB9-FFC9-4778-AD95-B2B9AFCB862D}");
    virtual void SetCanCancel(bool value) = 0;
    // The wait has lasted Timeout milliseconds; the holder is the user id lUserID.
    virtual void SendWaitingForDb(int32_t nDbHandle, int32_t lUserID) = 0;
    virtual void SendWaiting(const std::string& Msg, const std::string& Caption, bool CanCancel) = 0;
    virtual void SendWaitingDone() = 0;
    // After every attempt that has to be repeated.
    virtual void SendBusy() = 0;
    virtual void SetTimeout(int32_t value) = 0;
    virtual bool GetCanCancel() = 0;
    // Milliseconds between two SendWaitingForDb calls.
    virtual int32_t GetTimeout() = 0;
    virtual bool GetWaitingCanceled() = 0;
};

}  // namespace kw
