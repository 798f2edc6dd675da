// A node cache over memory for the key-engine tests: every file is a growable array of
// 2048-byte nodes. It counts holds so that a test can see that an operation gave back every
// node it took, and it can be told to refuse a release, or that of one node (for the fatal
// stop). Its stamp moves on every change of any file (or is switched off, for the engine's way
// without stamps).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/DbKeyFile.h"

namespace kwtest {

class MemNodeCache final : public kw::INodeCache {
public:
    using Node = std::array<std::uint8_t, kw::kKeyNodeSize>;

    std::int32_t NodeGet(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) override {
        Slot* s = Find(file, node);
        if (!s) return 4163;
        ++s->holds;
        ++gets;
        *buffer = s->data->data();
        return 0;
    }
    std::int32_t NodeGetNew(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) override {
        return NodeGet(file, node, buffer);
    }
    std::int32_t NodeRelease(std::uint16_t file, std::int32_t node) override {
        if (failRelease || node == failReleaseOf) return 1;
        Slot* s = Find(file, node, false);
        if (!s || s->holds == 0) return 1;
        --s->holds;
        return 0;
    }
    std::int32_t NodeChanged(std::uint16_t file, std::int32_t node) override {
        Slot* s = Find(file, node, false);
        if (!s || s->holds == 0) return 1;   // only a held node can have been changed
        s->changed = true;
        Moved();
        return 0;
    }
    std::int32_t HeaderGet(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) override {
        return NodeGet(file, node, buffer);
    }
    std::int32_t HeaderRelease(std::uint16_t file, std::int32_t node) override {
        return NodeRelease(file, node);
    }
    std::int32_t NodeForget(std::uint16_t file, std::int32_t node) override {
        Slot* s = Find(file, node, false);
        if (!s || s->holds == 0) return 1;
        --s->holds;
        ++forgets;
        Moved();
        return 0;
    }
    std::int32_t FileFlush(std::uint16_t) override { return 0; }
    std::int32_t FileReload(std::uint16_t, std::int32_t) override { return 0; }
    std::int32_t FileAttach(std::uint16_t file, std::int32_t, const char*, std::int32_t, std::int32_t) override {
        files_[file];
        Moved();
        return 0;
    }
    std::int32_t FileDetach(std::uint16_t file, std::int32_t, const char*, std::int32_t, std::int32_t) override {
        files_.erase(file);
        Moved();
        return 0;
    }
    const std::uint64_t* FileStamp(std::uint16_t) override { return stamps ? &stamp_ : nullptr; }

    // Holds not given back, over all files.
    int OpenHolds() const {
        int n = 0;
        for (const auto& [f, nodes] : files_)
            for (const auto& [id, s] : nodes) n += s.holds;
        return n;
    }
    // The node's bytes (created as zeros when new); for crafting and inspecting files.
    std::uint8_t* Raw(std::uint16_t file, std::int32_t node) {
        Moved();
        return Find(file, node)->data->data();
    }
    // Highest node number that has a buffer (-1: none).
    std::int32_t Extent(std::uint16_t file) const {
        auto it = files_.find(file);
        if (it == files_.end() || it->second.empty()) return -1;
        return it->second.rbegin()->first;
    }

    // Makes file `to` a byte copy of file `from`, in place: buffers handed out stay valid.
    // Stands for another process rewriting the file.
    void CopyFile(std::uint16_t from, std::uint16_t to) {
        for (auto& [id, s] : files_[to]) s.data->fill(0);
        for (auto& [id, s] : files_[from]) *Find(to, id)->data = *s.data;
        Moved();
    }

    bool failRelease = false;
    std::int32_t failReleaseOf = -1;   // a node whose release alone is refused
    bool stamps = true;
    long gets = 0;
    long forgets = 0;

private:
    void Moved() {
        static std::uint64_t last = 0;
        stamp_ = ++last;
    }
    struct Slot {
        std::unique_ptr<Node> data;
        int holds = 0;
        bool changed = false;
    };
    Slot* Find(std::uint16_t file, std::int32_t node, bool create = true) {
        auto f = files_.find(file);
        if (f == files_.end() || node < 0) return nullptr;
        auto it = f->second.find(node);
        if (it != f->second.end()) return &it->second;
        if (!create) return nullptr;
        Slot& s = f->second[node];
        s.data = std::make_unique<Node>();
        s.data->fill(0);
        return &s;
    }
    std::map<std::uint16_t, std::map<std::int32_t, Slot>> files_;
    std::uint64_t stamp_ = 0;
};

}  // namespace kwtest
