// Records the debug output while it lives (installed as the sink, the previous one put back
// at the end). Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "DebugOutput.h"

namespace kwtest {

class DebugOutputRecorder : public kw::IDebugOutput {
public:
    DebugOutputRecorder() { previous_ = kw::SetDebugOutput(this); }
    ~DebugOutputRecorder() override { kw::SetDebugOutput(previous_); }
    DebugOutputRecorder(const DebugOutputRecorder&) = delete;
    DebugOutputRecorder& operator=(const DebugOutputRecorder&) = delete;

    void Write(std::string_view text) override
    {
        std::lock_guard lock(mu_);
        lines_.emplace_back(text);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(mu_);
        return lines_;
    }
    void Clear()
    {
        std::lock_guard lock(mu_);
        lines_.clear();
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
    kw::IDebugOutput* previous_ = nullptr;
};

}  // namespace kwtest
