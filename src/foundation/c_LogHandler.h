// Trace and log handlers: log items collected in memory and appended on request to a UTF-16LE
// text file (the rebuild report, a time-stamped integrity report, and the filtered user trace,
// which goes to the debug-logger device when one runs). Handlers are used from one thread;
// between processes the reports are written exclusively and the user trace under range locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces.h"
#include "QTypen.h"
#include "c_ProcessMonitorLogger.h"
#include "kw_com.h"

namespace kw {

// The items a handler or a log item holds, in the order they came.
using TLogItemList = std::vector<ComPtr<IInterface>>;

// A window message as the user trace records it.
struct TTraceMessage {
    int32_t Msg = 0;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
};
// What the user trace reads of an action of the user interface: its caption, its tag and, when
// it belongs to an action list, that list's tag.
struct TTraceAction {
    std::string Caption;
    int32_t Tag = 0;
    bool InActionList = false;
    int32_t ActionListTag = 0;
};

struct ILogItem : IInterface {
    static constexpr GUID iid = MakeGuid("{59CDC68D-D0D2-4213-A228-5B1C38EEF182}");
    virtual std::string AsString() = 0;

protected:
    ~ILogItem() = default;
};

struct ITraceItem : ILogItem {
    static constexpr GUID iid = MakeGuid("{00BF96E9-FA31-437A-B440-7D58C74D510C}");
    virtual void SetTraceString(const std::string& Value) = 0;
    virtual std::string TraceString() = 0;
    virtual void SetTraceStringID(int32_t Value) = 0;
    virtual int32_t TraceStringID() = 0;
    virtual TDateTime Date() = 0;
    virtual TDateTime Time() = 0;

protected:
    ~ITraceItem() = default;
};

struct ITraceActionItem : ITraceItem {
    static constexpr GUID iid = MakeGuid("{8B20A132-9C6F-4087-887B-83353D75317F}");
    virtual void SetModulID(int32_t Value) = 0;
    virtual int32_t ModulID() = 0;
    virtual void AssignAction(const TTraceAction* AAction) = 0;

protected:
    ~ITraceActionItem() = default;
};

struct ITraceOutputItem : ITraceItem {
    static constexpr GUID iid = MakeGuid("{393BAFF8-6F50-4EBF-92D2-85BB6B0A9B63}");

protected:
    ~ITraceOutputItem() = default;
};

struct ITraceMsgItem : ITraceItem {
    static constexpr GUID iid = MakeGuid("{B29C258A-2415-44FB-A655-B9104672A023}");
    virtual void SetMsg(int32_t Value) = 0;
    virtual int32_t Msg() = 0;
    virtual void SetWParam(intptr_t Value) = 0;
    virtual intptr_t WParam() = 0;
    virtual void SetLParam(intptr_t Value) = 0;
    virtual intptr_t LParam() = 0;
    virtual void AssignMessage(const TTraceMessage& AMsg) = 0;

protected:
    ~ITraceMsgItem() = default;
};

struct ITraceMethodeItem : ITraceItem {
    static constexpr GUID iid = MakeGuid("{0D2976C1-038A-41BB-A81C-BBE6B27F3D5F}");
    virtual void SetTraceCategory(TTraceCategory Value) = 0;
    virtual TTraceCategory TraceCategory() = 0;
    virtual const std::vector<std::string>& Params() = 0;
    virtual std::string TraceMethode() = 0;
    // A copy of the result (the caller clears it).
    virtual VARIANT Result() = 0;
    virtual void SetParamArray(const std::vector<VARIANT>& AParams) = 0;
    virtual void SetTraceMethode(const std::string& Value) = 0;
    // The class name of the traced object; an empty name stores nothing.
    virtual void SetTraceObject(const std::string& AClassName) = 0;
    virtual void SetResult(const VARIANT& Value) = 0;

protected:
    ~ITraceMethodeItem() = default;
};

struct IRebuildLogItem : IInterface {
    static constexpr GUID iid = MakeGuid("{39042D57-A5AE-48D9-88E8-198F212FB223}");
    virtual void SetFlags(int32_t Value) = 0;
    virtual void SetPath(const std::string& Value) = 0;
    virtual void SetRebuilded(bool Value) = 0;
    virtual void SetPathMask(const std::string& Value) = 0;
    virtual int32_t Flags() = 0;
    virtual std::string Path() = 0;
    virtual bool Rebuilded() = 0;
    virtual std::string PathMask() = 0;
    // The list of log items kept under the folder (compared without regard to case, with a
    // trailing delimiter); made when missing.
    virtual TLogItemList& GetDbItems(const std::string& AItem) = 0;
    virtual std::vector<std::pair<std::string, TLogItemList>>& Items() = 0;

protected:
    ~IRebuildLogItem() = default;
};

struct IRebuildTbLogItem;

struct IRebuildDbLogItem : IInterface {
    static constexpr GUID iid = MakeGuid("{CB1CAD60-7900-4327-89E4-3B1B1549D835}");
    virtual void SetName(const std::string& Value) = 0;
    virtual std::string Name() = 0;
    virtual TLogItemList& Tables() = 0;
    virtual ComPtr<IRebuildTbLogItem> GetRebuildTbLogItem(const std::string& AName) = 0;

protected:
    ~IRebuildDbLogItem() = default;
};

struct IRebuildTbLogItem : IInterface {
    static constexpr GUID iid = MakeGuid("{E64DF673-8284-4FEF-B278-D217DB9CB071}");
    virtual void SetInsertCount(int32_t Value) = 0;
    virtual void SetName(const std::string& Value) = 0;
    virtual void SetUpdateCount(int32_t Value) = 0;
    virtual int32_t InsertCount() = 0;
    virtual std::string Name() = 0;
    virtual int32_t UpdateCount() = 0;
    // Key -> number of updates, in the order the keys came.
    virtual std::vector<std::pair<std::string, int32_t>>& Updates() = 0;

protected:
    ~IRebuildTbLogItem() = default;
};

struct ITraceHandlerFileName : IInterface {
    static constexpr GUID iid = MakeGuid("{BFE5094D-7E43-4089-AA3F-0B5C92809472}");
    virtual std::string GetBaseFileName() = 0;

protected:
    ~ITraceHandlerFileName() = default;
};

struct ITraceHandler : IInterface {
    static constexpr GUID iid = MakeGuid("{35D6DB74-6C5E-496E-9EE0-ACACFCA6B824}");
    virtual bool Flushed() = 0;
    virtual void SetFlushed(bool Value) = 0;
    virtual std::string Path() = 0;
    virtual void SetPath(const std::string& Value) = 0;
    virtual std::string FileName() = 0;
    virtual TLogItemList& Items() = 0;
    virtual std::string GetHeader() = 0;
    virtual void FlushItems() = 0;
    // False for a null item; else the item is kept and the handler is unflushed.
    virtual bool AddItem(const ComPtr<IInterface>& aItem) = 0;
    virtual void AddItem2(const std::string& aMask, bool aRebuilded, int32_t aFlags) = 0;
    // Header, a line of one blank, then one entry per log item; nothing without a list.
    virtual void SaveItems(std::vector<std::string>* Strings) = 0;

protected:
    ~ITraceHandler() = default;
};

struct IUserTrace : ITraceHandler {
    static constexpr GUID iid = MakeGuid("{C7D048BD-8D54-4BB2-ABDE-761289F17668}");
    virtual TUserTraceKinds TraceKinds() = 0;
    virtual void SetTraceKinds(const TUserTraceKinds& Value) = 0;
    virtual TTraceCategories TraceCategories() = 0;
    virtual void SetTraceCategories(const TTraceCategories& Value) = 0;
    // Each: a new item offered to AddItem; null when it was refused.
    virtual ComPtr<ITraceMethodeItem> CreateMethodeItem(TTraceCategory ATraceCategory) = 0;
    virtual ComPtr<ITraceActionItem> CreateActionItem() = 0;
    virtual ComPtr<ITraceMsgItem> CreateMsgItem() = 0;
    virtual ComPtr<ITraceOutputItem> CreateOutputItem() = 0;

protected:
    ~IUserTrace() = default;
};

struct IDBLogTrace : ITraceHandler {
    static constexpr GUID iid = MakeGuid("{544E3C26-D7BB-4DD0-BEE9-D6EA09A1A98E}");
    virtual ComPtr<IRebuildLogItem> GetRebuildLogItem(const std::string& AMask) = 0;
    virtual ComPtr<IRebuildDbLogItem> CreateRebuildDbLogItem() = 0;
    virtual void ClearRebuildDbLogItems() = 0;

protected:
    ~IDBLogTrace() = default;
};

// Location tag of a failed report flush.
inline constexpr char kLogFlushTag[] = "c_loghandler(606)";

// Items.
ComPtr<ITraceActionItem> NewTraceActionItem(const TTraceAction* AAction = nullptr);
ComPtr<ITraceMsgItem> NewTraceMsgItem(const TTraceMessage* AMsg = nullptr);
ComPtr<ITraceOutputItem> NewTraceOutputItem();
ComPtr<ITraceMethodeItem> NewTraceMethodeItem(TTraceCategory ACategory);
// The full form: traced object's class name, method, parameters, result, category.
ComPtr<ITraceMethodeItem> NewTraceMethodeItem(const std::string& AObjectClass, const std::string& AMethode,
                                              const std::vector<VARIANT>& AParams, const VARIANT& AResult,
                                              TTraceCategory ACategory);
ComPtr<IRebuildLogItem> NewRebuildLogItem();
ComPtr<IRebuildDbLogItem> NewRebuildDbLogItem();
ComPtr<IRebuildTbLogItem> NewRebuildTbLogItem();

// Handlers.
ComPtr<ITraceHandler> NewTraceHandler();
ComPtr<IDBLogTrace> NewRebuildLogHandler();
ComPtr<IDBLogTrace> NewIntegrityLogHandler();
ComPtr<IUserTrace> NewUserTrace();

// A value as the method trace writes it: null and empty as "", booleans "True"/"False",
// numbers in decimal, texts as they are.
std::string TraceVariantText(const VARIANT& V);

// The process-wide handlers; null until the unit's start-up.
extern ComPtr<IUserTrace> UserTrace;
extern ComPtr<IDBLogTrace> RebuildLog;
extern ComPtr<IDBLogTrace> IntegrityLog;
// Start-up: creates each handler that is still null. Shut-down: releases them (each flushes
// what is pending), before the process-wide state goes.
bool LogHandlerInitialization() noexcept;
void LogHandlerFinalization() noexcept;

}  // namespace kw
