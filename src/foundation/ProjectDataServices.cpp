/*
 * Answers user name, machine name and project manager requests through one process-wide pointer.
 * Each forwarder loads the pointer once and either delegates to the registered services or falls
 * back to the platform, so registering during a call cannot split that call between two providers.
 */
#include "ProjectDataServices.h"

#include <atomic>

#include "SystemNames.h"

namespace kw {

namespace {
std::atomic<TProjectDataServices*> g_services{nullptr};
}  // namespace

TProjectInfo* TProjectManager::GetProject(const std::string&) { return nullptr; }

void TProjectManager::CloseProject(const std::string&) {}

TProjectDataServices* RegisterProjectDataServices(TProjectDataServices* services) noexcept
{
    // The exchange also releases, so a forwarder that loads the new pointer sees the object as it
    // stood before registration.
    return g_services.exchange(services);
}

void ReadNetUserName(std::string& UserName, std::string& Result)
{
    if (TProjectDataServices* s = g_services.load(std::memory_order_acquire)) {
        s->ReadNetUserName(UserName, Result);
        return;
    }
    UserName = GetUserName().value_or(std::string());
    Result = UserName;
}

void GetMachineName(std::string& Name)
{
    if (TProjectDataServices* s = g_services.load(std::memory_order_acquire)) {
        s->GetMachineName(Name);
        return;
    }
    Name = GetComputerName().value_or(kDefaultMachineName);
}

TProjectManager& ProjectManager()
{
    if (TProjectDataServices* s = g_services.load(std::memory_order_acquire)) return s->ProjectManager();
    static TProjectManager none;
    return none;
}

}  // namespace kw
