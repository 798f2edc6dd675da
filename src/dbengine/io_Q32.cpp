#include "io_Q32.h"

#include <mutex>
#include <unordered_map>

#include "kernel/DbKernel.h"

namespace kw {
namespace {

// Placeholder until the record I/O is built: every routine fails with this code.
constexpr std::int32_t kNotBuilt = DKE_FileIoError;

EDbKernelException NotBuilt()
{
    EDbKernelException e("not built yet");
    e.SetErrorCode(kNotBuilt);
    return e;
}

}  // namespace

std::int32_t iIO_KeysBuild(TStdTB*, t_paIndexes) { return kNotBuilt; }
std::int32_t iIO_KeyOfIndex(TStdTB*, char, char, Dbt_Key&) { return kNotBuilt; }
std::int32_t iIO_LockKey(char, TStdTB*, std::string&) { return kNotBuilt; }
void IO_RecordRead(std::int32_t, char, TStdTB*, std::int32_t) { throw NotBuilt(); }
std::int32_t iIO_RecordReadNew(std::int32_t, char, TStdTB*, std::int32_t) { return kNotBuilt; }
std::int32_t iIO_RecordRead(std::int32_t, char, TStdTB*, std::int32_t) { return kNotBuilt; }
std::int32_t iIO_RecordInsert(std::int32_t, char, TStdTB*, Dbt_Key&) { return kNotBuilt; }
std::int32_t iIO_RecordUpdate(std::int32_t, char, TStdTB*, const Dbt_Key&, TStdTB*) { return kNotBuilt; }
std::int32_t iIO_RecordKeysDelete(std::int32_t, TStdTB*, std::int32_t) { return kNotBuilt; }
std::int32_t iIO_RecordKeysDelete(std::int32_t, IStdTB*, std::int32_t) { return kNotBuilt; }
std::int32_t iIO_RecordDelete(std::int32_t, TStdTB*, const void*) { return kNotBuilt; }
std::int32_t iIO_RecordDelete(std::int32_t, IStdTB*, const void*) { return kNotBuilt; }
std::int32_t iIO_BatchDelete(std::int32_t, char, TStdTB*, std::uint16_t) { return kNotBuilt; }

// --- live objects ------------------------------------------------------------------------

namespace {

struct TValidObjects {
    std::mutex Mutex;
    std::unordered_map<const void*, TValidObjectKind> Items;
};

// Never destroyed: objects may unregister from static destructors after this unit's own.
TValidObjects& ValidObjects()
{
    static TValidObjects* objects = new TValidObjects();
    return *objects;
}

}  // namespace

void RegisterValidObject(const void* p, TValidObjectKind Kind)
{
    if (!p) return;
    TValidObjects& objects = ValidObjects();
    std::lock_guard<std::mutex> lock(objects.Mutex);
    objects.Items[p] = Kind;
}

void UnregisterValidObject(const void* p) noexcept
{
    if (!p) return;
    TValidObjects& objects = ValidObjects();
    std::lock_guard<std::mutex> lock(objects.Mutex);
    objects.Items.erase(p);
}

bool IsValidObject(const void* p) noexcept
{
    if (!p) return false;
    TValidObjects& objects = ValidObjects();
    std::lock_guard<std::mutex> lock(objects.Mutex);
    return objects.Items.count(p) != 0;
}

bool IsValidObjectOf(const void* p, TValidObjectKind Kind) noexcept
{
    if (!p) return false;
    TValidObjects& objects = ValidObjects();
    std::lock_guard<std::mutex> lock(objects.Mutex);
    auto it = objects.Items.find(p);
    return it != objects.Items.end() && it->second == Kind;
}

}  // namespace kw
