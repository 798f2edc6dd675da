// The node of the settings tree each configuration object owns: a group of child nodes, or a node
// linked to one field of its configuration object, which a settings dialog shows and edits. One
// thread at a time (the dialog's).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kw {

enum class TValueType : uint8_t { vtNone, vtString, vtPickString, vtNumber, vtPickNumber, vtMemo, vtDate, vtDirectory };

class TPropertyTreeNode;

// Asked whether a node may be edited; it can only add the read-only state (AReadOnly comes in
// with the node's own flag).
using TOnGetReadOnlyEvent = std::function<void(TPropertyTreeNode* Sender, const std::string& APath, bool& AReadOnly)>;

class TPropertyTreeNode {
public:
    // aValueLink: the linked field, or null for a group node (which is then always read-only).
    // For vtString, vtPickString and vtDirectory the field is a std::string; for the other types
    // the dialog knows its type.
    TPropertyTreeNode(int32_t aID, void* aValueLink, TValueType aValueType, bool aExpanded, bool aRO,
                      TOnGetReadOnlyEvent aGetReadOnly = nullptr);
    virtual ~TPropertyTreeNode();
    TPropertyTreeNode(const TPropertyTreeNode&) = delete;
    TPropertyTreeNode& operator=(const TPropertyTreeNode&) = delete;

    // Children, owned: Add takes the node and returns its index.
    int32_t Add(std::unique_ptr<TPropertyTreeNode> ANode);
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TPropertyTreeNode* Items(int32_t AIndex) const { return FItems.at(static_cast<size_t>(AIndex)).get(); }
    // Frees every child (index 0 upwards, each with its subtree), then empties the list.
    virtual void Clear();

    bool IsLinked() const { return FLink != nullptr; }
    bool IsRoot() const { return FIsRoot; }
    void SetIsRoot(bool v) { FIsRoot = v; }
    int32_t ID() const { return FID; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v) { FCaption = v; }
    // The fixed flag, or'ed with the OnGetReadOnly answer for vtString, vtPickString and
    // vtDirectory nodes.
    bool IsReadOnly();
    TValueType ValueType() const { return FValueType; }
    void SetValueType(TValueType v) { FValueType = v; }
    const std::string& EditedValue() const { return FEditedValue; }
    void SetEditedValue(const std::string& v) { FEditedValue = v; }
    bool Changed() const { return FChanged; }
    void SetChanged(bool v) { FChanged = v; }
    bool IsExpanded() const { return FIsExpanded; }
    void SetIsExpanded(bool v) { FIsExpanded = v; }
    const TOnGetReadOnlyEvent& OnGetReadOnly() const { return FOnGetReadOnly; }
    void SetOnGetReadOnly(TOnGetReadOnlyEvent v) { FOnGetReadOnly = std::move(v); }
    // Only folder settings go through the node: the linked string of a vtDirectory node; "" and
    // no effect for every other type.
    std::string Value() const;
    void SetValue(const std::string& AValue);

private:
    std::string LinkedText() const;

    std::vector<std::unique_ptr<TPropertyTreeNode>> FItems;
    void* FLink;
    bool FIsRoot = false;
    int32_t FID;
    std::string FCaption;
    bool FIsReadOnly;
    TValueType FValueType;
    std::string FEditedValue;
    bool FChanged = false;
    bool FIsExpanded;
    TOnGetReadOnlyEvent FOnGetReadOnly;
};

}  // namespace kw
