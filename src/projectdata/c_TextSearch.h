// Finds an 8-bit text in a stream of any size without loading it whole, block by block, and
// reports every hit through an event. The settings objects use it to tell an ini text from a
// legacy binary file. One thread per object.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>

namespace kw {

class TTextSearch;

// Called for each hit with its zero-based offset in the stream; setting Stop ends the search.
using TTextSearchFoundEvent = std::function<void(TTextSearch& Sender, int64_t Position, bool& Stop)>;

// Bytes read from the stream at a time.
inline constexpr size_t kTextSearchBlockSize = 4096;

class TTextSearch {
public:
    TTextSearch() = default;
    virtual ~TTextSearch() = default;
    TTextSearch(const TTextSearch&) = delete;
    TTextSearch& operator=(const TTextSearch&) = delete;

    const std::string& Text() const { return FText; }
    void SetText(const std::string& Value) { FText = Value; }
    // The stream to search (borrowed; not owned).
    std::istream* Stream() const { return FStream; }
    void SetStream(std::istream* Value) { FStream = Value; }
    void SetOnFound(TTextSearchFoundEvent Value) { FOnFound = std::move(Value); }
    // Stored only: the search always compares bytes exactly.
    bool CaseSensitiv() const { return FCaseSensitiv; }
    void SetCaseSensitiv(bool Value) { FCaseSensitiv = Value; }

    // Searches the whole stream from its start: every hit in order, hits never overlapping (the
    // search goes on behind a hit), each reported with its exact offset, also across block
    // borders. An empty text or no stream finds nothing. The stream's position is left at its
    // end (or behind the block of the hit that stopped the search).
    void Execute();

protected:
    // 0: the found notification; calls OnFound when it is assigned.
    virtual void DoFound(int64_t Position, bool& Stop);

private:
    std::string FText;
    TTextSearchFoundEvent FOnFound;
    std::istream* FStream = nullptr;
    // Shift per byte value; as wide as a text length can be.
    std::array<size_t, 256> FSkipTable{};
    bool FCaseSensitiv = false;
};

}  // namespace kw
