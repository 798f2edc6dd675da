/*
 * Maps memory aligned to large pages straight from the system and carves it into equal buffers.
 * TLargeMemory owns one mapping and unmaps it when destroyed; TLargePieces keeps such blocks and
 * moves a pointer through the newest.
 */
#include "LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace kw {

TLargeMemory::TLargeMemory(std::size_t bytes)
{
    if (bytes == 0) return;
    const std::size_t size = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    // One large page more than asked, so that an aligned run of the size lies inside; the parts
    // before and after it go back.
    const std::size_t mapped = size + kLargePage;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    // For 3 MiB asked, size is 4 MiB and mapped 6 MiB: a start at 5 MiB gives aligned 6 MiB, and 1
    // MiB goes back on each side.
    if (aligned > start) ::munmap(p, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    // Only advice: without large pages the block works as ordinary memory.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    FData = reinterpret_cast<std::uint8_t*>(aligned);
    FSize = size;
}

TLargeMemory::~TLargeMemory() { Release(); }

TLargeMemory::TLargeMemory(TLargeMemory&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0))
{
}

TLargeMemory& TLargeMemory::operator=(TLargeMemory&& other) noexcept
{
    if (this != &other) {
        Release();
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
    }
    return *this;
}

std::uint8_t* TLargePieces::Take()
{
    if (FLeft == 0) {
        if (FMaxBlocks != 0 && FBlocks.size() >= FMaxBlocks) return nullptr;
        TLargeMemory block(TLargeMemory::kLargePage);
        // A piece larger than the block would make FLeft 0, and the decrement below would wrap.
        if (!block.Data() || block.Size() < FPieceBytes) return nullptr;
        FNext = block.Data();
        // A remainder too small for a piece stays unused: pieces of 3000 bytes give 699 and leave
        // 152 bytes.
        FLeft = block.Size() / FPieceBytes;
        // Growing the vector moves only the owners, not the mappings, so FNext and buffers already
        // handed out stay valid.
        FBlocks.push_back(std::move(block));
    }
    std::uint8_t* piece = FNext;
    FNext += FPieceBytes;
    --FLeft;
    return piece;
}

void TLargeMemory::Release() noexcept
{
    if (FData) ::munmap(FData, FSize);
    FData = nullptr;
    FSize = 0;
}

}  // namespace kw
