// The program Helvik as a whole: command-line switches, the start order, the serving of
// clients and the end rules. HelvikMain runs on the program's main thread.
#pragma once

#include <string_view>

namespace kw {

// An "-Embedding" server that has had neither a connection nor an object for this long ends.
inline constexpr int kEmbeddingIdleExitMs = 60000;

enum class THelvikSwitch { None, Automation, Embedding, RegServer, UnregServer, RegServerPerUser, UnregServerPerUser };

// The switch of one argument ('-' or '/' and the word, any letter case); None otherwise.
THelvikSwitch ParseHelvikSwitch(std::string_view arg);

// Runs the program with the registered command line; returns the exit code.
int HelvikMain();

}  // namespace kw
