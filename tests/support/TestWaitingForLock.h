// A scripted IWaitingForLock for tests: counts the calls, records the messages it is shown,
// runs an action on each SendBusy and cancels when told to. Lives on the stack; its reference
// count does nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "IWaitingForLock.h"

namespace kwtest {

class TestWaitingForLock final : public kw::IWaitingForLock {
public:
    HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    void SetCanCancel(bool) override {}
    void SendWaitingForDb(int32_t handle, int32_t userId) override
    {
        ++waitingForDb;
        lastHandle = handle;
        lastUser = userId;
    }
    void SendWaiting(const std::string& msg, const std::string& caption, bool canCancel) override
    {
        messages.push_back(msg);
        lastCaption = caption;
        lastCanCancel = canCancel;
    }
    void SendWaitingDone() override { ++done; }
    void SendBusy() override
    {
        ++busy;
        if (onBusy) onBusy(busy);
    }
    void SetTimeout(int32_t value) override { timeout = value; }
    bool GetCanCancel() override { return true; }
    int32_t GetTimeout() override { return timeout; }
    bool GetWaitingCanceled() override { return cancel; }

    int busy = 0;
    int done = 0;
    int waitingForDb = 0;
    int32_t lastHandle = 0;
    int32_t lastUser = 0;
    int32_t timeout = 5000;
    bool cancel = false;
    std::vector<std::string> messages;
    std::string lastCaption;
    bool lastCanCancel = false;
    std::function<void(int busyCount)> onBusy;
};

}  // namespace kwtest
