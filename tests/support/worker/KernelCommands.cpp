// Worker commands over the database kernel, with the reference node cache and kernel settings.
// Names given as "-" stand for the empty name.
//   dbcreate <kind> <base> <keylen>      -> ok <handle> | err <code>
//   dbopen <kind> <base> <write 0|1>     -> ok <handle> | err <code>
//   dbclose|dbflush <h>                  -> ok | err <code>
//   lockenter <h> <user> <reuse 0|1>     -> ok <lock id> | err <code>
//   lockleave <h> <id>                   -> ok | err <code>
//   reclock <h> <id> <X|Y> <name>        -> ok | err <code>        (may say "busy" first)
//   recunlock <h> <id> <name>            -> ok | err <code>
//   dblock <h> <id> <area>               -> ok | err <code>        (may say "busy" first)
//   dbunlock <h> <id>                    -> ok | err <code>
//   keyinsert <h> <key> <pos>            -> ok | err <code>
//   keydelete <h> <key> <pos>            -> ok | err <code>
//   keyfind <h> <key>                    -> ok <pos> | err <code>
//   insertmany <h> <id> <prefix> <n>     -> ok | err <code>  (n x write lock, key, flush, unlock)
//   recinsert <h> <length> <type>        -> ok <position> | err <code>
//   recread <h> <position>               -> ok <length> <type> | err <code>
//   recdelete <h> <position>             -> ok | err <code>
//   gateenter|gateleave <h>              -> ok | err <code>   (the key file's write gate)
//   readenter|readleave <h>              -> ok | err <code>   (a read inside the gate; waits for a writer)
// A wait that has to repeat writes "busy" once and reads one line: "cancel" gives the wait up
// (4319), anything else lets it go on.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "DefaultKernelSettings.h"
#include "DefaultNodeCache.h"
#include "WorkerCommands.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKernelRecords.h"

namespace kwtest {

namespace {

class WorkerWaitingForLock final : public kw::IWaitingForLock {
public:
    explicit WorkerWaitingForLock(bool talk) : talk_(talk) {}
    HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    void SetCanCancel(bool) override {}
    void SendWaitingForDb(int32_t, int32_t) override {}
    void SendWaiting(const std::string&, const std::string&, bool) override {}
    void SendWaitingDone() override {}
    void SendBusy() override
    {
        if (!talk_ || asked_) return;
        asked_ = true;
        std::cout << "busy\n" << std::flush;
        std::string line;
        if (!std::getline(std::cin, line) || line == "cancel") canceled_ = true;
    }
    void SetTimeout(int32_t) override {}
    bool GetCanCancel() override { return true; }
    // Once cancelled the next check gives the wait up.
    int32_t GetTimeout() override { return canceled_ ? 0 : 1 << 30; }
    bool GetWaitingCanceled() override { return canceled_; }

private:
    bool talk_;
    bool asked_ = false;
    bool canceled_ = false;
};

kw::TDefaultNodeCache& Cache()
{
    static kw::TDefaultNodeCache cache;
    return cache;
}

std::string Name(const std::vector<std::string>& a, size_t i)
{
    return a.at(i) == "-" ? std::string() : a.at(i);
}

void KeyOf(const std::string& text, kw::DbTachKey& key)
{
    std::memset(key, 0, sizeof key);
    std::memcpy(key, text.data(), std::min(text.size(), sizeof key));
}

}  // namespace

void AddKernelCommands()
{
    kw::SetNodeCache(&Cache());
    kw::InstallDefaultKernelSettings();

    RegisterWorkerCommand("dbcreate", [](const std::vector<std::string>& a) {
        int32_t h = -1;
        const int32_t rc = kw::iDK_DbCreate(a.at(0).at(0), a.at(1).c_str(), static_cast<uint8_t>(WorkerArg<int32_t>(a, 2)), 0, h);
        return WorkerValueReply(rc, h);
    });
    RegisterWorkerCommand("dbopen", [](const std::vector<std::string>& a) {
        int32_t h = -1;
        const int32_t rc = kw::iDK_DbOpen(a.at(0).at(0), a.at(1).c_str(), h, WorkerArg<int32_t>(a, 2) != 0);
        return WorkerValueReply(rc, h);
    });
    RegisterWorkerCommand("dbclose", [](const std::vector<std::string>& a) { return WorkerCodeReply(kw::iDK_DbClose(WorkerArg<int32_t>(a, 0))); });
    RegisterWorkerCommand("dbflush", [](const std::vector<std::string>& a) { return WorkerCodeReply(kw::iDK_DbFlush(WorkerArg<int32_t>(a, 0))); });
    RegisterWorkerCommand("lockenter", [](const std::vector<std::string>& a) {
        uint16_t id = 0;
        const int32_t rc = kw::iDK_LockEnter(WorkerArg<int32_t>(a, 0), WorkerArg<int32_t>(a, 1), id, WorkerArg<int32_t>(a, 2) != 0);
        return WorkerValueReply(rc, id);
    });
    RegisterWorkerCommand("lockleave", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iDK_LockLeave(WorkerArg<int32_t>(a, 0), WorkerArg<uint16_t>(a, 1)));
    });
    RegisterWorkerCommand("reclock", [](const std::vector<std::string>& a) {
        WorkerWaitingForLock waiting(true);
        return WorkerCodeReply(kw::iDK_RecordLock(WorkerArg<int32_t>(a, 0), WorkerArg<uint16_t>(a, 1), a.at(2) == "X", &waiting, Name(a, 3).c_str()));
    });
    RegisterWorkerCommand("recunlock", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iDK_RecordUnlock(WorkerArg<int32_t>(a, 0), WorkerArg<uint16_t>(a, 1), Name(a, 2).c_str()));
    });
    RegisterWorkerCommand("dblock", [](const std::vector<std::string>& a) {
        WorkerWaitingForLock waiting(true);
        return WorkerCodeReply(kw::iDK_DbLock(WorkerArg<int32_t>(a, 0), WorkerArg<uint16_t>(a, 1), Name(a, 2).c_str(), &waiting));
    });
    RegisterWorkerCommand("dbunlock", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iDK_DbUnlock(WorkerArg<int32_t>(a, 0), WorkerArg<uint16_t>(a, 1)));
    });
    RegisterWorkerCommand("keyinsert", [](const std::vector<std::string>& a) {
        kw::DbTachKey key;
        KeyOf(a.at(1), key);
        return WorkerCodeReply(kw::iDK_KeyInsert(WorkerArg<int32_t>(a, 0), key, WorkerArg<int32_t>(a, 2)));
    });
    RegisterWorkerCommand("keydelete", [](const std::vector<std::string>& a) {
        kw::DbTachKey key;
        KeyOf(a.at(1), key);
        return WorkerCodeReply(kw::iDK_KeyDelete(WorkerArg<int32_t>(a, 0), key, WorkerArg<int32_t>(a, 2)));
    });
    RegisterWorkerCommand("keyfind", [](const std::vector<std::string>& a) {
        kw::DbTachKey key;
        KeyOf(a.at(1), key);
        int32_t pos = 0;
        const int32_t rc = kw::iDK_KeyFirst(WorkerArg<int32_t>(a, 0), key, pos);
        return WorkerValueReply(rc, pos);
    });
    RegisterWorkerCommand("insertmany", [](const std::vector<std::string>& a) {
        const int32_t h = WorkerArg<int32_t>(a, 0);
        const uint16_t id = WorkerArg<uint16_t>(a, 1);
        const int32_t n = WorkerArg<int32_t>(a, 3);
        for (int32_t i = 0; i < n; ++i) {
            WorkerWaitingForLock quiet(false);
            int32_t rc = kw::iDK_DbLock(h, id, "", &quiet);
            if (rc != 0) return WorkerCodeReply(rc);
            kw::DbTachKey key;
            KeyOf(a.at(2) + std::to_string(100000 + i), key);
            rc = kw::iDK_KeyInsert(h, key, i);
            if (rc == 0) rc = kw::iDK_DbFlush(h);
            const int32_t unlock = kw::iDK_DbUnlock(h, id);
            if (rc != 0) return WorkerCodeReply(rc);
            if (unlock != 0) return WorkerCodeReply(unlock);
        }
        return std::string("ok");
    });
    RegisterWorkerCommand("recinsert", [](const std::vector<std::string>& a) {
        const int32_t h = WorkerArg<int32_t>(a, 0);
        std::vector<uint8_t> record(static_cast<size_t>(WorkerArg<int32_t>(a, 1)), 'w');
        kw::StoreU32(record.data(), static_cast<uint32_t>(record.size()));
        record[4] = static_cast<uint8_t>(a.at(2).at(0));
        kw::Dbt_Key key{};
        const int32_t rc = kw::iDK_RecordInsert(h, record.data(), static_cast<int32_t>(record.size()),
                                                static_cast<int32_t>(record.size()), true, key);
        return WorkerValueReply(rc, key.lRecPos);
    });
    RegisterWorkerCommand("recdelete", [](const std::vector<std::string>& a) {
        uint8_t header[kw::DK_REC_HEADER_SIZE] = {};
        try {
            return WorkerCodeReply(kw::iDK_RecordDelete(WorkerArg<int32_t>(a, 0), header, WorkerArg<int32_t>(a, 1)));
        } catch (const kw::EDbKernelException& e) {
            return WorkerCodeReply(e.ErrorCode());
        }
    });
    RegisterWorkerCommand("gateenter", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iDK_WriteGateEnter(WorkerArg<int32_t>(a, 0)));
    });
    RegisterWorkerCommand("gateleave", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iDK_WriteGateLeave(WorkerArg<int32_t>(a, 0)));
    });
    // readenter <handle> [<ms>]: without a time, waits as long as it takes.
    RegisterWorkerCommand("readenter", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iDK_ReadGateEnter(
            WorkerArg<int32_t>(a, 0), a.size() > 1 ? WorkerArg<uint32_t>(a, 1) : kw::OS_WAIT_FOREVER));
    });
    RegisterWorkerCommand("readleave", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iDK_ReadGateLeave(WorkerArg<int32_t>(a, 0)));
    });
    RegisterWorkerCommand("recread", [](const std::vector<std::string>& a) {
        std::vector<uint8_t> buffer(4096);
        int32_t length = static_cast<int32_t>(buffer.size());
        try {
            kw::DK_RecordRead(WorkerArg<int32_t>(a, 0), buffer.data(), WorkerArg<int32_t>(a, 1), true, length);
        } catch (const kw::EDbKernelException& e) {
            return WorkerCodeReply(e.ErrorCode());
        }
        return "ok " + std::to_string(length) + " " + std::string(1, static_cast<char>(buffer[4]));
    });
}

}  // namespace kwtest
