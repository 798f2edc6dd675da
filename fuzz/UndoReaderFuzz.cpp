#include "UndoReaderFuzz.h"

#include <memory>
#include <vector>

#include "ErrorClasses.h"
#include "c_undo.h"

namespace kwfuzz {
namespace {

using namespace kw;

// Reads one header or item of the chosen kind from bytes and writes it again; false when the
// bytes are not a whole item (the promised exceptions).
bool ReadAndWrite(std::uint8_t choice, const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& written)
{
    TMemoryUndoReader reader(bytes);
    TUndoStreamWriter writer;
    try {
        if (choice == 0) {
            TStartItem header;
            header.LoadFromStream(reader);
            header.SaveToStream(writer);
        } else {
            std::unique_ptr<TCustomUndoRedoItem> item =
                TCustomUndoRedoItem::New(static_cast<TUndoRedoItemKind>(choice));
            if (!item) __builtin_trap();
            item->LoadFromStream(reader);
            item->SaveToStream(writer);
            // Undo and redo turn an item round; twice is the item again.
            item->Reverse();
            item->Reverse();
        }
    } catch (const EInOutError&) {
        return false;
    } catch (const EClassNotFound&) {
        return false;
    } catch (...) {
        __builtin_trap();
    }
    written = writer.Data();
    return true;
}

}  // namespace

int RunUndoReaderInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const auto choice = static_cast<std::uint8_t>(data[0] % 6);
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    std::vector<std::uint8_t> first;
    if (!ReadAndWrite(choice, bytes, first)) return 0;
    // Texts pass through UTF-8 once, so the first writing may differ from the input (a lone
    // surrogate becomes U+FFFD); from then on it must stay the same.
    std::vector<std::uint8_t> second;
    if (!ReadAndWrite(choice, first, second) || second != first) __builtin_trap();
    return 1;
}

}  // namespace kwfuzz
