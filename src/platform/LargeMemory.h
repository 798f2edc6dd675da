// Large blocks of memory for caches that grow to many megabytes and fill their memory as they go.
// The system backs such a block with large pages where it can, so that its first use costs a
// few page faults instead of one per 4 KiB page. Any thread; a block belongs to its owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw {

class TLargeMemory {
public:
    // The size and alignment of the system's large page (2 MiB on x86-64 Linux): blocks are
    // whole multiples of it.
    static constexpr std::size_t kLargePage = std::size_t(2) << 20;

    TLargeMemory() = default;
    // A block of bytes (rounded up to kLargePage), its contents undefined; an empty block (Data()
    // nullptr) when the system has no memory to give.
    explicit TLargeMemory(std::size_t bytes);
    ~TLargeMemory();
    TLargeMemory(TLargeMemory&& other) noexcept;
    TLargeMemory& operator=(TLargeMemory&& other) noexcept;
    TLargeMemory(const TLargeMemory&) = delete;
    TLargeMemory& operator=(const TLargeMemory&) = delete;

    std::uint8_t* Data() const { return FData; }
    std::size_t Size() const { return FSize; }

private:
    void Release() noexcept;

    std::uint8_t* FData = nullptr;
    std::size_t FSize = 0;
};

// Buffers of one size carved in turn from large blocks of memory (one kLargePage each), which
// live as long as this object. Buffers are never given back one by one.
class TLargePieces {
public:
    // aMaxBlocks: how many large blocks it takes at most (0: no limit).
    explicit TLargePieces(std::size_t aPieceBytes, std::size_t aMaxBlocks = 0)
        : FPieceBytes(aPieceBytes), FMaxBlocks(aMaxBlocks)
    {
    }

    // The next buffer; nullptr once the blocks allowed are used up or the system has no memory
    // to give (the caller then takes its memory elsewhere).
    std::uint8_t* Take();

private:
    std::size_t FPieceBytes;
    std::size_t FMaxBlocks;
    std::vector<TLargeMemory> FBlocks;
    std::uint8_t* FNext = nullptr;  // in the last block taken
    std::size_t FLeft = 0;          // buffers left behind FNext
};

}  // namespace kw
