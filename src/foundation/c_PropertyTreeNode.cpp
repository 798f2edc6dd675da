/*
 * Ties a tree node to a field of its owner through an untyped pointer; the node's value type
 * decides whether that pointer may be read as a string. Value and SetValue work directly on the
 * linked field, which must therefore outlive them.
 */
#include "c_PropertyTreeNode.h"

namespace kw {

TPropertyTreeNode::TPropertyTreeNode(int32_t aID, void* aValueLink, TValueType aValueType, bool aExpanded, bool aRO,
                                     TOnGetReadOnlyEvent aGetReadOnly)
    : FLink(aValueLink),
      FID(aID),
      FIsReadOnly(aRO || aValueLink == nullptr),
      FValueType(aValueType),
      FIsExpanded(aExpanded),
      FOnGetReadOnly(std::move(aGetReadOnly)) {}

TPropertyTreeNode::~TPropertyTreeNode() { Clear(); }

int32_t TPropertyTreeNode::Add(std::unique_ptr<TPropertyTreeNode> ANode) {
    FItems.push_back(std::move(ANode));
    return Count() - 1;
}

void TPropertyTreeNode::Clear() {
    // Resetting one by one fixes the order of destruction, which the vector's own clear does not
    // promise.
    for (auto& child : FItems) child.reset();
    FItems.clear();
}

std::string TPropertyTreeNode::LinkedText() const {
    return FLink ? *static_cast<const std::string*>(FLink) : std::string();
}

bool TPropertyTreeNode::IsReadOnly() {
    bool r = FIsReadOnly;
    if (FOnGetReadOnly && (FValueType == TValueType::vtString || FValueType == TValueType::vtPickString ||
                           FValueType == TValueType::vtDirectory)) {
        // The handler gets a copy, so answering false cannot lift a read-only state the node
        // already has.
        bool a = r;
        FOnGetReadOnly(this, LinkedText(), a);
        r = r || a;
    }
    return r;
}

std::string TPropertyTreeNode::Value() const {
    return FValueType == TValueType::vtDirectory ? LinkedText() : std::string();
}

void TPropertyTreeNode::SetValue(const std::string& AValue) {
    if (FValueType == TValueType::vtDirectory && FLink) *static_cast<std::string*>(FLink) = AValue;
}

}  // namespace kw
