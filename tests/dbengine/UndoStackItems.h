// Test helper: the items of the process's undo stack, read back from its stack file.
#pragma once

#include <memory>
#include <vector>

#include "c_undo.h"

namespace kw {

// The database items on the undo stack, oldest first.
inline std::vector<std::unique_ptr<TCustomUndoRedoItem>> UndoItems()
{
    std::vector<std::unique_ptr<TCustomUndoRedoItem>> items;
    TVirtualStack& stack = GetUndoRedo()->UndoStack();
    for (int32_t i = 0; i < stack.TransactionCount(); ++i) {
        std::unique_ptr<TTransaction> transaction = stack.Transactions(i);
        for (auto& item : transaction->FList) items.push_back(std::move(item));
    }
    return items;
}

}  // namespace kw
