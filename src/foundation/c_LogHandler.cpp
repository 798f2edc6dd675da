/*
 * Collects log and trace items in handlers and writes their text out. An item is made by one of
 * the New functions, or by a Create method that also files it, and waits in the handler's list
 * until FlushItems turns it into text through AsString, writes that and clears the list. No flush
 * writes before SetPath has given a file name, and a handler flushes itself when its last
 * reference goes. The user trace takes items only while application tracing is on and its filters
 * accept them. LogHandlerInitialization creates the three shared handlers, and
 * LogHandlerFinalization lets them go.
 */
#include "c_LogHandler.h"

#include <cmath>

#include "DateTime.h"
#include "ErrorClasses.h"
#include "Format.h"
#include "KwFileStream.h"
#include "KwTextConvert.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_Locking.h"
#include "QUtils_Text.h"
#include "QVars.h"
#include "SameText.h"
#include "SysErrorMessage.h"
#include "TextCodec.h"
#include "c_MachineConfig.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"

namespace kw {

// The shared handlers are null until LogHandlerInitialization has run and again after
// LogHandlerFinalization.
ComPtr<IUserTrace> UserTrace;
ComPtr<IDBLogTrace> RebuildLog;
ComPtr<IDBLogTrace> IntegrityLog;

namespace {

constexpr char kCrLf[] = "\r\n";

// Asked anew at each call, so switching the setting takes effect on handlers that already exist.
bool TraceApplicationOn() { return SystemInfo()->FSyskonSystem()->TraceApplication; }

// Gives null for an empty pointer as well as for an object without the interface, so callers can
// use it as a type test.
template <class I>
ComPtr<I> QueryAs(const ComPtr<IInterface>& item)
{
    return item ? item.template As<I>() : ComPtr<I>();
}

void CheckIo(uint32_t rc)
{
    if (rc != 0) throw EInOutError(SysErrorMessage(rc), static_cast<int32_t>(rc));
}

void WriteAllAt(int32_t fd, const std::string& bytes, int64_t offset)
{
    size_t done = 0;
    CheckIo(FileWriteAt(fd, bytes.data(), bytes.size(), offset, done));
    // A write that reports success but stores fewer bytes than asked is raised as a full disk, so
    // no caller takes a cut text for a complete one.
    if (done != bytes.size()) CheckIo(ERROR_DISK_FULL);
}

int64_t SizeOf(int32_t fd)
{
    int64_t size = 0;
    CheckIo(FileGetSize(fd, size));
    return size;
}

// Entries that do not offer ILogItem are passed over and add nothing.
std::string ItemsText(const TLogItemList& items)
{
    std::string text;
    for (const auto& item : items)
        if (auto log = QueryAs<ILogItem>(item)) text += log->AsString();
    return text;
}

// ---- trace items ----

template <class Intf, class... More>
class TTraceItemImpl : public TInterfacedObject, public Intf {
public:
    TTraceItemImpl()
    {
        // The clock is read once, so both parts belong to the same moment even around midnight.
        // The whole days go to FDate and the fraction to FTime: 45000.75 gives 45000 and 0.75,
        // which is 18:00.
        const TDateTime now = Now();
        FDate = std::floor(now);
        FTime = now - FDate;
    }
    HRESULT QueryInterface(const GUID& riid, void** obj) override
    {
        // More names the base interfaces an item must also answer to, such as ITraceItem, which
        // TKwUserTrace::GetText asks for.
        return QueryInterfaceOver<Intf, More..., ILogItem>(this, riid, obj);
    }
    uint32_t AddRef() override { return CountUp(); }
    uint32_t Release() override { return CountDown(); }

    // The time stamp comes from the construction of the item, but the user is asked for when the
    // text is made, normally at the flush.
    std::string AsString() override
    {
        const TTextFormat fmt = CurrentTextFormat();
        return Format("%s %s %s", {DateToStr(FDate, fmt), TimeToStr(FTime, fmt), SystemInfo()->TivonCurrentUser()});
    }
    void SetTraceString(const std::string& Value) override { FTraceString = Value; }
    std::string TraceString() override { return FTraceString; }
    void SetTraceStringID(int32_t Value) override { FTraceStringID = Value; }
    int32_t TraceStringID() override { return FTraceStringID; }
    TDateTime Date() override { return FDate; }
    TDateTime Time() override { return FTime; }

protected:
    // The trace item's text, a blank when it is not empty, then the part.
    std::string WithPart(const std::string& part)
    {
        // The qualified call bypasses virtual dispatch. A plain AsString would land in the derived
        // override, which calls WithPart again, and never end.
        std::string text = TTraceItemImpl::AsString();
        if (!text.empty()) text += ' ';
        return text + part;
    }

    std::string FTraceString;
    TDateTime FDate = 0;
    TDateTime FTime = 0;
    int32_t FTraceStringID = 0;
};

class TTraceActionItem : public TTraceItemImpl<ITraceActionItem, ITraceItem> {
public:
    std::string AsString() override
    {
        // The precision pads with zeros, so tag 42 appears as 00042; longer numbers are not cut.
        return WithPart(Format(R"(--Action-- Modul: %.5d Tag: %.5d Caption: "%s")",
                               {FModulID, FTraceStringID, FTraceString})) +
               kCrLf;
    }
    void SetModulID(int32_t Value) override { FModulID = Value; }
    int32_t ModulID() override { return FModulID; }
    // A null action leaves the item as it is. For an action outside an action list the module
    // number keeps its earlier value, 0 in a new item.
    void AssignAction(const TTraceAction* AAction) override
    {
        if (AAction == nullptr) return;
        FTraceString = StripMenuText(AAction->Caption);
        FTraceStringID = AAction->Tag;
        if (AAction->InActionList) FModulID = AAction->ActionListTag;
    }

private:
    int32_t FModulID = 0;
};

// Adds no text of its own; TKwUserTrace::AddItem recognises the kind by the interface.
class TTraceOutputItem : public TTraceItemImpl<ITraceOutputItem, ITraceItem> {};

class TTraceMsgItem : public TTraceItemImpl<ITraceMsgItem, ITraceItem> {
public:
    std::string AsString() override
    {
        // The two parameters are pointer-sized, so they are widened to 64 bits and Format gets the
        // same type on each platform.
        return WithPart(Format("--WinMessage-- Msg: %.5d WParam: %.5d LParam: %.5d",
                               {FMsg, static_cast<int64_t>(FWParam), static_cast<int64_t>(FLParam)})) +
               kCrLf;
    }
    void SetMsg(int32_t Value) override { FMsg = Value; }
    int32_t Msg() override { return FMsg; }
    void SetWParam(intptr_t Value) override { FWParam = Value; }
    intptr_t WParam() override { return FWParam; }
    void SetLParam(intptr_t Value) override { FLParam = Value; }
    intptr_t LParam() override { return FLParam; }
    void AssignMessage(const TTraceMessage& AMsg) override
    {
        FMsg = AMsg.Msg;
        FWParam = AMsg.WParam;
        FLParam = AMsg.LParam;
    }

private:
    int32_t FMsg = 0;
    intptr_t FWParam = 0;
    intptr_t FLParam = 0;
};

class TTraceMethodeItem : public TTraceItemImpl<ITraceMethodeItem, ITraceItem> {
public:
    // FResult has no initial value of its own. Without this step SetResult and the destructor
    // would clear a variant with a random type tag.
    TTraceMethodeItem() { VariantInit(&FResult); }
    ~TTraceMethodeItem() override { VariantClear(&FResult); }

    std::string AsString() override
    {
        // Class TFoo and method Bar give the name TFoo.Bar; without a class just Bar is written,
        // with no leading dot.
        std::string name = FClassName;
        if (!name.empty()) name += '.';
        name += FTraceMethode;
        std::string text = WithPart("--Methode-- " + Format(R"(Name: "%s" Parameter: %s)", {name, CommaText(FParams)}));
        // The result part appears only when there is a value, so a method that returned nothing
        // has no empty pair of quotes.
        if (FResult.vt != VT_NULL && FResult.vt != VT_EMPTY)
            text += Format(R"( Result: "%s")", {TraceVariantText(FResult)});
        return text + kCrLf;
    }
    void SetTraceCategory(TTraceCategory Value) override { FTraceCategory = Value; }
    TTraceCategory TraceCategory() override { return FTraceCategory; }
    const std::vector<std::string>& Params() override { return FParams; }
    std::string TraceMethode() override { return FTraceMethode; }
    // Hands out a copy with its own string or reference. The caller owns it and has to release it
    // with VariantClear.
    VARIANT Result() override
    {
        VARIANT copy;
        VariantInit(&copy);
        VariantCopy(&copy, &FResult);
        return copy;
    }
    // The parameters are turned into text at once, so the item holds none of the caller's
    // variants. Booleans are written in lower case here, while TraceVariantText, used for the
    // result, writes True and False.
    void SetParamArray(const std::vector<VARIANT>& AParams) override
    {
        FParams.clear();
        for (const VARIANT& p : AParams)
            FParams.push_back(p.vt == VT_BOOL ? (p.u.boolVal != 0 ? "true" : "false") : TraceVariantText(p));
    }
    void SetTraceMethode(const std::string& Value) override { FTraceMethode = Value; }
    // An empty name keeps the class set before instead of erasing it.
    void SetTraceObject(const std::string& AClassName) override
    {
        if (!AClassName.empty()) FClassName = AClassName;
    }
    // The item keeps its own copy, and the caller stays responsible for Value.
    void SetResult(const VARIANT& Value) override
    {
        VariantClear(&FResult);
        VariantCopy(&FResult, &Value);
    }

private:
    std::string FClassName;
    std::string FTraceMethode;
    std::vector<std::string> FParams;
    VARIANT FResult;
    TTraceCategory FTraceCategory = TTraceCategory::tcAll;
};

// ---- rebuild items ----

class TRebuildTbLogItem : public TInterfacedImpl<IRebuildTbLogItem, ILogItem> {
public:
    // One line for the table, then a deeper indented line for each key in the order the entries
    // were added. The total and the counts per key are set separately and not compared.
    std::string AsString() override
    {
        std::string text = Format("  TB: %s \tInserts: %d\tUpdates: %d\r\n", {FName, FInsertCount, FUpdateCount});
        for (const auto& [key, count] : FUpdates) text += Format("    Key: %s\tUpdates: %d\r\n", {key, count});
        return text;
    }
    void SetInsertCount(int32_t Value) override { FInsertCount = Value; }
    void SetName(const std::string& Value) override { FName = Value; }
    void SetUpdateCount(int32_t Value) override { FUpdateCount = Value; }
    int32_t InsertCount() override { return FInsertCount; }
    std::string Name() override { return FName; }
    int32_t UpdateCount() override { return FUpdateCount; }
    // Callers fill the list directly through this reference, which is good only as long as the
    // item lives.
    std::vector<std::pair<std::string, int32_t>>& Updates() override { return FUpdates; }

private:
    int32_t FUpdateCount = 0;
    int32_t FInsertCount = 0;
    std::string FName;
    std::vector<std::pair<std::string, int32_t>> FUpdates;
};

class TRebuildDbLogItem : public TInterfacedImpl<IRebuildDbLogItem, ILogItem> {
public:
    // The table items end their own lines, so their texts are simply joined below the database
    // line.
    std::string AsString() override { return Format("  DB: %s\r\n", {FName}) + ItemsText(FTables); }
    void SetName(const std::string& Value) override { FName = Value; }
    std::string Name() override { return FName; }
    TLogItemList& Tables() override { return FTables; }
    // Finds the table by its exact name, case included, or adds a new one. The returned item is
    // the one in the list, so counts set on it later appear in the report.
    ComPtr<IRebuildTbLogItem> GetRebuildTbLogItem(const std::string& AName) override
    {
        for (const auto& t : FTables) {
            auto table = QueryAs<IRebuildTbLogItem>(t);
            if (table && table->Name() == AName) return table;
        }
        auto table = NewRebuildTbLogItem();
        table->SetName(AName);
        FTables.push_back(table.As<IInterface>());
        return table;
    }

private:
    std::string FName;
    TLogItemList FTables;
};

class TRebuildLogItem : public TInterfacedImpl<IRebuildLogItem, ILogItem> {
public:
    std::string AsString() override
    {
        std::string text = Format("  rebuilded: %d\r\n  flags: %d\r\n", {FRebuilded ? 1 : 0, FFlags});
        if (!FPath.empty()) text += Format("  path: %s\r\n", {FPath});
        if (!FPathMask.empty()) {
            TMachineConfig* machine = SystemInfo()->FSyskonMachine();
            // Each letter of the mask stands for one folder. The mask CK writes the clip folder
            // after "path:" and the catalog folder on the next line, indented by eight blanks so
            // that the two line up. An unknown letter leaves its entry without a folder.
            for (size_t i = 0; i < FPathMask.size(); ++i) {
                text += i == 0 ? "  path: " : "\r\n        ";
                text += MaskFolder(*machine, FPathMask[i]);
            }
            text += kCrLf;
        }
        for (const auto& [folder, items] : FItems) {
            text += "  path: " + folder + kCrLf;
            // The text of a database item already ends with a line break, so the extra one sets an
            // empty line between databases.
            for (const auto& item : items)
                if (auto log = QueryAs<ILogItem>(item)) text += log->AsString() + kCrLf;
        }
        return text;
    }
    void SetFlags(int32_t Value) override { FFlags = Value; }
    void SetPath(const std::string& Value) override { FPath = Value; }
    void SetRebuilded(bool Value) override { FRebuilded = Value; }
    void SetPathMask(const std::string& Value) override { FPathMask = Value; }
    int32_t Flags() override { return FFlags; }
    std::string Path() override { return FPath; }
    bool Rebuilded() override { return FRebuilded; }
    std::string PathMask() override { return FPathMask; }
    // Returns the list for a folder, adding an empty one at the first request. The comparison
    // ignores case and uses the form AddBackslash gives. The reference leads into a vector: a
    // later call that adds another folder can move the lists, so finish with one before asking for
    // the next.
    TLogItemList& GetDbItems(const std::string& AItem) override
    {
        const std::string folder = AddBackslash(AItem);
        for (auto& [name, items] : FItems)
            if (AnsiSameText(name, folder)) return items;
        FItems.emplace_back(folder, TLogItemList());
        return FItems.back().second;
    }
    std::vector<std::pair<std::string, TLogItemList>>& Items() override { return FItems; }

private:
    // Letters are matched in upper case only.
    static std::string MaskFolder(TMachineConfig& machine, char letter)
    {
        switch (letter) {
        case 'B': return machine.ClipBlockDirectory();
        case 'C': return machine.ClipDirectory();
        case 'K': return machine.KatalogDirectory();
        case 'O': return machine.ObjektDirectory();
        case 'S': return machine.SystemDirectory();
        case 'U': return machine.StammDatenDirectory();
        case 'Y': return machine.SysStammDirectory();
        default: return std::string();
        }
    }

    bool FRebuilded = false;
    int32_t FFlags = 0;
    std::string FPath;
    std::string FPathMask;
    std::vector<std::pair<std::string, TLogItemList>> FItems;
};

// ---- handlers ----

template <class Intf>
class TKwTraceHandlerImpl : public TInterfacedObject, public Intf, public ITraceHandlerFileName {
public:
    TKwTraceHandlerImpl() = default;
    ~TKwTraceHandlerImpl() override = default;

    HRESULT QueryInterface(const GUID& riid, void** obj) override
    {
        // When Intf is ITraceHandler itself, the second form would name that interface twice.
        if constexpr (std::is_same_v<Intf, ITraceHandler>)
            return QueryInterfaceOver<ITraceHandler, ITraceHandlerFileName>(this, riid, obj);
        else
            return QueryInterfaceOver<Intf, ITraceHandler, ITraceHandlerFileName>(this, riid, obj);
    }
    uint32_t AddRef() override { return CountUp(); }
    uint32_t Release() override
    {
        // The flush has to come before the count drops: the object is still whole, so the virtual
        // FlushItems reaches the derived class. In the destructor of this base the derived part
        // would be gone already.
        if (RefCount() == 1) {
            // The last reference: what is pending goes to the file first.
            try {
                FlushItems();
            } catch (...) {
            }
        }
        return CountDown();
    }

    std::string GetBaseFileName() override { return std::string(); }
    // The header is written even without items; the two closing breaks set one flush apart from
    // the next in the same file.
    virtual std::string GetText()
    {
        std::string text = GetHeader() + kCrLf;
        const std::string items = ItemsText(FItems);
        text += items;
        if (!items.empty()) text += "\r\n\r\n";
        return text;
    }

    bool Flushed() override { return FFlushed; }
    // Setting false makes the next flush write even if no item was added; setting true holds the
    // flush back until AddItem resets the flag.
    void SetFlushed(bool Value) override { FFlushed = Value; }
    std::string Path() override { return FPath; }
    void SetPath(const std::string& Value) override
    {
        FPath = Value;
        // The name is built here and then kept, so a name containing the time stays the same for
        // later flushes until the path is set again.
        FFileName = AddBackslash(Value) + GetBaseFileName();
        // An empty path must not leave the bare file name behind, which would send the log to the
        // current directory. An empty FFileName keeps FlushItems from writing.
        if (Value.empty()) FFileName.clear();
    }
    std::string FileName() override { return FFileName; }
    TLogItemList& Items() override { return FItems; }
    std::string GetHeader() override
    {
        const TTextFormat fmt = CurrentTextFormat();
        const TDateTime now = Now();
        return Format("[%s %s]", {DateToStr(now, fmt), TimeToStr(now, fmt)});
    }
    void FlushItems() override
    {
        // Leaves the items waiting when there is no file name yet, so a flush after a later
        // SetPath still writes them.
        if (FFlushed || FFileName.empty()) return;
        try {
            TKwFileStream stream(FFileName, FileAccess::ReadWrite, FileShare::None, FileDisposition::OpenAlways);
            const std::string bytes = Utf8ToUtf16LeBytes(GetText());
            // Writing at the current size appends to what earlier flushes left. The file is opened
            // without sharing, so nobody else can extend it between the size query and the write.
            if (!bytes.empty()) WriteAllAt(stream.Handle(), bytes, SizeOf(stream.Handle()));
            FFlushed = true;
        } catch (std::exception& e) {
            // The error is shown, not passed on. The flag stays false and the items stay in the
            // list, so the next flush tries them again.
            ShowExceptionAt(e, kLogFlushTag);
        }
        if (FFlushed) FItems.clear();
    }
    // The list holds the same object as the caller, not a copy, so an item can still be filled in
    // after it was added; changes count until the flush makes the text. Null is refused.
    bool AddItem(const ComPtr<IInterface>& aItem) override
    {
        if (!aItem) return false;
        FFlushed = false;
        FItems.push_back(aItem);
        return true;
    }
    void AddItem2(const std::string& aMask, bool aRebuilded, int32_t aFlags) override
    {
        auto item = NewRebuildLogItem();
        item->SetPathMask(aMask);
        item->SetRebuilded(aRebuilded);
        item->SetFlags(aFlags);
        AddItem(item.As<IInterface>());
    }
    // Gives the same items as a flush would, but for display: the list and the flag stay
    // untouched. An entry can contain line breaks of its own.
    void SaveItems(std::vector<std::string>* Strings) override
    {
        if (Strings == nullptr) return;
        Strings->clear();
        Strings->push_back(GetHeader());
        Strings->push_back(" ");
        for (const auto& item : FItems)
            if (auto log = QueryAs<ILogItem>(item)) Strings->push_back(log->AsString());
    }

protected:
    // True at the start, since there is nothing to write yet.
    bool FFlushed = true;
    std::string FPath;
    TLogItemList FItems;
    std::string FFileName;
    // Stays null until the first flush of TKwUserTrace that has something to write.
    ComPtr<IProcessMonitorLogger> FPML;
};

using TKwTraceHandler = TKwTraceHandlerImpl<ITraceHandler>;

// The rebuild and the integrity report: rebuild log items by mask, and database items kept
// apart until a flush.
class TKwDbLogHandler : public TKwTraceHandlerImpl<IDBLogTrace> {
public:
    explicit TKwDbLogHandler(bool AIntegrity) : FIntegrity(AIntegrity) {}

    std::string GetBaseFileName() override
    {
        // The rebuild report has a fixed name and grows with each flush. The integrity report gets
        // the time in its name, with the milliseconds right behind the seconds: second 9 and
        // millisecond 45 give 0945.
        if (!FIntegrity) return "Rebuild.log";
        const TDateTimeParts p = DecodeDateTime(Now());
        // "yyyy-mm-dd_hh_nn_sszz": milliseconds without leading zeros.
        return Format("Integrity_%.4d-%.2d-%.2d_%.2d_%.2d_%.2d%d.log",
                      {p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec});
    }
    // The database items are dropped in any case, even when the base had nothing to write or
    // failed. GetText does not read their list, so such an item reaches the file only if it was
    // also placed in a list that is written, such as the one from GetDbItems.
    void FlushItems() override
    {
        TKwTraceHandlerImpl::FlushItems();
        ClearRebuildDbLogItems();
    }
    // Unlike the base version, a second call with the same mask updates the waiting item instead
    // of adding another. After a successful flush the list is empty and a new item is made.
    void AddItem2(const std::string& aMask, bool aRebuilded, int32_t aFlags) override
    {
        auto item = GetRebuildLogItem(aMask);
        item->SetRebuilded(aRebuilded);
        item->SetFlags(aFlags);
    }
    ComPtr<IRebuildLogItem> GetRebuildLogItem(const std::string& AMask) override
    {
        for (const auto& i : FItems) {
            auto item = QueryAs<IRebuildLogItem>(i);
            // The masks are compared as plain text, so CK and KC are two different items.
            if (item && item->PathMask() == AMask) return item;
        }
        auto item = NewRebuildLogItem();
        item->SetPathMask(AMask);
        // Through AddItem, so that the handler has something to flush.
        AddItem(item.As<IInterface>());
        return item;
    }
    // Does not touch the flushed flag, so a database item alone gives the next flush nothing to
    // write.
    ComPtr<IRebuildDbLogItem> CreateRebuildDbLogItem() override
    {
        auto item = NewRebuildDbLogItem();
        FDbLogItems.push_back(item.As<IInterface>());
        return item;
    }
    void ClearRebuildDbLogItems() override { FDbLogItems.clear(); }

private:
    bool FIntegrity;
    TLogItemList FDbLogItems;
};

class TKwUserTrace : public TKwTraceHandlerImpl<IUserTrace> {
public:
    std::string GetBaseFileName() override { return "UserTrace.log"; }
    // Leaves out the header and closing breaks of the base version, as each trace item carries its
    // own date and time.
    std::string GetText() override
    {
        std::string text;
        for (const auto& item : FItems)
            if (auto trace = QueryAs<ITraceItem>(item)) text += trace->AsString();
        return text;
    }
    void FlushItems() override
    {
        // While tracing is off the items stay in the list for a later flush. The file name is
        // required even if the text then goes to the process monitor.
        if (FFlushed || FFileName.empty() || !TraceApplicationOn()) return;
        const std::string text = GetText();
        if (!FPML) FPML = CreateProcessMonitorLogger();
        // When the process monitor takes the text, the file is left alone; the file is the
        // fallback.
        if (FPML->Output(text)) {
            FFlushed = true;
            FItems.clear();
            return;
        }
        try {
            // Shared for writing because others may append to the same trace file; the range lock
            // in Append keeps the writers apart.
            TKwFileStream stream(FFileName, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenAlways);
            if (!text.empty()) Append(stream, Utf8ToUtf16LeBytes(text));
        } catch (...) {
            FFlushed = false;
        }
        if (FFlushed) FItems.clear();
    }
    bool AddItem(const ComPtr<IInterface>& aItem) override
    {
        if (!aItem || !TraceApplicationOn()) return false;
        // The kind and the category must both be allowed, where tcAll stands for any category.
        // With kind toMsg and only tcActions a message item is refused; with tcAll in the set it
        // is taken.
        auto wanted = [this](TUserTraceKind kind, TTraceCategory category) {
            return FTraceKinds.Contains(kind) &&
                   (FTraceCategories.Contains(TTraceCategory::tcAll) || FTraceCategories.Contains(category));
        };
        bool accept = false;
        if (QueryAs<ITraceActionItem>(aItem))
            accept = wanted(TUserTraceKind::toAction, TTraceCategory::tcActions);
        else if (QueryAs<ITraceMsgItem>(aItem))
            accept = wanted(TUserTraceKind::toMsg, TTraceCategory::tcWinMsg);
        else if (QueryAs<ITraceOutputItem>(aItem))
            accept = wanted(TUserTraceKind::toOutput, TTraceCategory::tcScreen);
        else if (auto methode = QueryAs<ITraceMethodeItem>(aItem))
            accept = wanted(TUserTraceKind::toMethode, methode->TraceCategory());
        // An item with none of the four interfaces leaves accept false and is refused.
        return accept && TKwTraceHandlerImpl::AddItem(aItem);
    }
    TUserTraceKinds TraceKinds() override { return FTraceKinds; }
    void SetTraceKinds(const TUserTraceKinds& Value) override { FTraceKinds = Value; }
    TTraceCategories TraceCategories() override { return FTraceCategories; }
    void SetTraceCategories(const TTraceCategories& Value) override { FTraceCategories = Value; }
    // Answers null when tracing is off or the filters refuse the item, so callers must test the
    // result. The category is set before the item is offered, because AddItem filters by it.
    ComPtr<ITraceMethodeItem> CreateMethodeItem(TTraceCategory ATraceCategory) override
    {
        if (!TraceApplicationOn()) return nullptr;
        return Offer(NewTraceMethodeItem(ATraceCategory));
    }
    // The item is filed while still empty and the caller fills it afterwards, which works because
    // the handler's list shares the object.
    ComPtr<ITraceActionItem> CreateActionItem() override { return Offer(NewTraceActionItem()); }
    ComPtr<ITraceMsgItem> CreateMsgItem() override { return Offer(NewTraceMsgItem()); }
    ComPtr<ITraceOutputItem> CreateOutputItem() override { return Offer(NewTraceOutputItem()); }

private:
    // Returns the item only if the handler took it, so callers do not fill items that will not be
    // written.
    template <class I>
    ComPtr<I> Offer(ComPtr<I> item)
    {
        return AddItem(item.template As<IInterface>()) ? item : ComPtr<I>();
    }

    // Appends at the end under a range lock. The end is read before the lock; when another
    // writer appended meanwhile, the lock no longer lies at the end and is taken anew there.
    void Append(TKwFileStream& stream, const std::string& bytes)
    {
        const auto count = static_cast<int32_t>(bytes.size());
        for (int attempt = 0; attempt < kLockStreamTries; ++attempt) {
            const int64_t end = SizeOf(stream.Handle());
            // Without the lock nothing is written. The flag stays false and FlushItems keeps the
            // items for the next time.
            if (DoLockingStream(stream, FFileName, static_cast<int32_t>(end), count, true) != kLockStreamOk) return;
            // With an end of 1000 and 200 bytes the lock covers 1000 to 1199. If the size has
            // become 1300 meanwhile, writing at 1000 would destroy the other text, so this round
            // only unlocks and the next one starts from 1300.
            const bool stillEnd = SizeOf(stream.Handle()) == end;
            if (stillEnd) {
                WriteAllAt(stream.Handle(), bytes, end);
                FFlushed = true;
            }
            // Must name the same start and length as the lock above, since that pair identifies
            // the range.
            DoLockingStream(stream, FFileName, static_cast<int32_t>(end), count, false);
            if (stillEnd) return;
        }
    }

    TUserTraceKinds FTraceKinds;
    TTraceCategories FTraceCategories;
};

}  // namespace

std::string TraceVariantText(const VARIANT& V)
{
    // The type tag is compared as a whole, so arrays, references and other types not listed give
    // an empty text, as empty and null do. Numbers with fractions and dates follow the current
    // text format.
    switch (V.vt) {
    case VT_EMPTY:
    case VT_NULL: return std::string();
    case VT_BOOL: return V.u.boolVal != 0 ? "True" : "False";
    case VT_I1: return std::to_string(static_cast<int>(V.u.cVal));
    case VT_UI1: return std::to_string(V.u.bVal);
    case VT_I2: return std::to_string(V.u.iVal);
    case VT_UI2: return std::to_string(V.u.uiVal);
    case VT_I4:
    case VT_INT: return std::to_string(V.u.lVal);
    case VT_UI4:
    case VT_UINT: return std::to_string(V.u.ulVal);
    case VT_I8: return std::to_string(V.u.llVal);
    case VT_UI8: return std::to_string(V.u.ullVal);
    case VT_R4: return FloatToStr(V.u.fltVal, CurrentTextFormat());
    case VT_R8: return FloatToStr(V.u.dblVal, CurrentTextFormat());
    case VT_DATE: return DateTimeToStr(V.u.date, CurrentTextFormat());
    // The length comes from SysStringLen, so zero characters inside the string do not cut it
    // short. A null string counts as empty.
    case VT_BSTR: return V.u.bstrVal ? Utf16ToUtf8(std::u16string_view(V.u.bstrVal, SysStringLen(V.u.bstrVal))) : "";
    default: return std::string();
    }
}

ComPtr<ITraceActionItem> NewTraceActionItem(const TTraceAction* AAction)
{
    ComPtr<ITraceActionItem> item(new TTraceActionItem());
    // A null action is fine here, since AssignAction ignores it.
    item->AssignAction(AAction);
    return item;
}

ComPtr<ITraceMsgItem> NewTraceMsgItem(const TTraceMessage* AMsg)
{
    ComPtr<ITraceMsgItem> item(new TTraceMsgItem());
    // Tested here because AssignMessage takes a reference and cannot be given null.
    if (AMsg) item->AssignMessage(*AMsg);
    return item;
}

ComPtr<ITraceOutputItem> NewTraceOutputItem() { return ComPtr<ITraceOutputItem>(new TTraceOutputItem()); }

ComPtr<ITraceMethodeItem> NewTraceMethodeItem(TTraceCategory ACategory)
{
    ComPtr<ITraceMethodeItem> item(new TTraceMethodeItem());
    item->SetTraceCategory(ACategory);
    return item;
}

ComPtr<ITraceMethodeItem> NewTraceMethodeItem(const std::string& AObjectClass, const std::string& AMethode,
                                              const std::vector<VARIANT>& AParams, const VARIANT& AResult,
                                              TTraceCategory ACategory)
{
    // The finished item belongs to no handler yet; it gets into a log when the caller passes it to
    // AddItem.
    auto item = NewTraceMethodeItem(ACategory);
    item->SetTraceObject(AObjectClass);
    item->SetTraceMethode(AMethode);
    item->SetParamArray(AParams);
    item->SetResult(AResult);
    return item;
}

ComPtr<IRebuildLogItem> NewRebuildLogItem() { return ComPtr<IRebuildLogItem>(new TRebuildLogItem()); }
ComPtr<IRebuildDbLogItem> NewRebuildDbLogItem() { return ComPtr<IRebuildDbLogItem>(new TRebuildDbLogItem()); }
ComPtr<IRebuildTbLogItem> NewRebuildTbLogItem() { return ComPtr<IRebuildTbLogItem>(new TRebuildTbLogItem()); }

// A new handler has no path, so it only collects until SetPath is called.
ComPtr<ITraceHandler> NewTraceHandler() { return ComPtr<ITraceHandler>(new TKwTraceHandler()); }
ComPtr<IDBLogTrace> NewRebuildLogHandler() { return ComPtr<IDBLogTrace>(new TKwDbLogHandler(false)); }
ComPtr<IDBLogTrace> NewIntegrityLogHandler() { return ComPtr<IDBLogTrace>(new TKwDbLogHandler(true)); }
ComPtr<IUserTrace> NewUserTrace() { return ComPtr<IUserTrace>(new TKwUserTrace()); }

bool LogHandlerInitialization() noexcept
{
    try {
        // Only missing handlers are created, so a repeated call keeps existing ones with their
        // waiting items. If one creation fails, those made before it remain and the answer is
        // false.
        if (!UserTrace) UserTrace = NewUserTrace();
        if (!RebuildLog) RebuildLog = NewRebuildLogHandler();
        if (!IntegrityLog) IntegrityLog = NewIntegrityLogHandler();
        return true;
    } catch (...) {
        return false;
    }
}

void LogHandlerFinalization() noexcept
{
    try {
        // If this was the last reference, Release flushes the waiting items now. That flush still
        // asks SystemInfo for the trace setting, the user and the folders, so it has to run while
        // SystemInfo can answer.
        UserTrace = nullptr;
        RebuildLog = nullptr;
        IntegrityLog = nullptr;
    } catch (...) {
    }
}

}  // namespace kw
