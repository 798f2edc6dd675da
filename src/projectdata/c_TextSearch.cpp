#include "c_TextSearch.h"

#include <algorithm>
#include <cstring>

namespace kw {

void TTextSearch::DoFound(int64_t Position, bool& Stop)
{
    if (FOnFound) FOnFound(*this, Position, Stop);
}

void TTextSearch::Execute()
{
    const size_t L = FText.size();
    if (L == 0 || !FStream) return;
    const auto* text = reinterpret_cast<const unsigned char*>(FText.data());
    // Horspool: the shift of a byte is its distance from the text's end, the last character
    // left out so that a window always moves on.
    FSkipTable.fill(L);
    for (size_t i = 0; i + 1 < L; ++i) FSkipTable[text[i]] = L - 1 - i;

    std::istream& in = *FStream;
    in.clear();
    in.seekg(0);
    // buffer holds the bytes from offset `base` of the stream: the unsearched tail of the
    // previous block (less than L bytes) followed by the block just read.
    std::string buffer;
    int64_t base = 0;
    size_t from = 0;  // the first window start still to test
    std::string block(std::max(kTextSearchBlockSize, L), '\0');
    for (;;) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto n = static_cast<size_t>(in.gcount());
        if (n == 0) break;
        buffer.append(block.data(), n);
        const auto* b = reinterpret_cast<const unsigned char*>(buffer.data());
        size_t i = from;
        while (i + L <= buffer.size()) {
            size_t k = L;
            while (k > 0 && b[i + k - 1] == text[k - 1]) --k;
            if (k == 0) {
                bool stop = false;
                DoFound(base + static_cast<int64_t>(i), stop);
                if (stop) return;
                i += L;  // hits never overlap
            } else {
                i += FSkipTable[b[i + L - 1]];
            }
        }
        // Keep what a window starting at i or later can still use: at most L - 1 bytes.
        const size_t keepFrom = std::max(i, buffer.size() >= L - 1 ? buffer.size() - (L - 1) : size_t{0});
        const size_t drop = std::min(keepFrom, buffer.size());
        from = i - drop;
        base += static_cast<int64_t>(drop);
        buffer.erase(0, drop);
        if (n < block.size()) break;
    }
}

}  // namespace kw
