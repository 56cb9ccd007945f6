#pragma once
// The list of change nodes that carries parameter changes to the audio
// thread: each node owns a copy of one change record (values and items) and
// names the runtime parameter it belongs to. Nodes of the same parameter and
// group can be merged while they wait, so that the list holds one node per
// parameter and group; applying a merged node has the effect of applying the
// two changes one after the other.
//
// No lock of its own: while it is the pending list it is guarded by the audio
// environment's spin lock. Nodes allocate while they are built, so they are
// built before that lock is taken; linking, merging in place and `append`
// allocate only for string and raw items.

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamData.h"
#include "Core/CArray.h"
#include "Core/CMemPool.h"

#include <cstdint>

namespace zel {

class CAudioParam;

class CAudioParamChangeList {
public:
    class CNode : public CZelMemAllocator {
    public:
        // Copies the record: its values (float data) or a copy of each item
        // it refers to (string and raw, renumbered in this node's list). A
        // record that is not well formed keeps its numbers and no values, so
        // a storage ignores it.
        CNode(CAudioParam* param, const CAudioParamChange& change);
        CNode(const CNode&) = delete;
        CNode& operator=(const CNode&) = delete;

        // Folds a newer record of the same parameter and group into this
        // node when both can be expressed as one change; false leaves the
        // node unchanged.
        bool merge(const CAudioParamChange& newer);

        CAudioParam* const param;
        // Its values and items point into this node.
        CAudioParamChange change;
        CNode* next = nullptr;

    private:
        // Points the record at the node's buffer after it changed.
        void syncValues();
        // Releases the node's items of elements [from, to) (string and raw).
        void releaseItems(int32_t from, int32_t to);
        // Writes the newer record's values (items copied in) at element `at`.
        void writeValues(int32_t at, const CAudioParamChange& newer);
        bool mergeFromBefore(const CAudioParamChange& newer);
        bool mergeFromInside(const CAudioParamChange& newer);

        CArray<double, 8> values_;
        CAudioParamData items_;
    };

    CAudioParamChangeList() = default;
    CAudioParamChangeList(const CAudioParamChangeList&) = delete;
    CAudioParamChangeList& operator=(const CAudioParamChangeList&) = delete;
    ~CAudioParamChangeList() { clear(); }

    // A new node for the record, linked at the end.
    CNode* add(CAudioParam* param, const CAudioParamChange& change);
    // Links a node the caller made at the end; the list owns it from then on.
    void link(CNode* node)
    {
        node->next = nullptr;
        if (last_ != nullptr)
            last_->next = node;
        else
            first_ = node;
        last_ = node;
    }
    // Merges the record into the last node of the same parameter and group;
    // a change of every group is never merged, and a node of every group of
    // the parameter keeps earlier nodes out of reach.
    bool mergeLast(CAudioParam* param, const CAudioParamChange& change);
    // Moves the other list's nodes to the end of this one, merging each into
    // this list's last node of the same parameter and group where possible.
    void appendMerged(CAudioParamChangeList& other);
    // Moves the other list's nodes to the end of this one, in order.
    void append(CAudioParamChangeList& other);
    // Destroys every node.
    void clear();

    CNode* first() const { return first_; }
    CNode* last() const { return last_; }
    bool isEmpty() const { return first_ == nullptr; }

private:
    CNode* first_ = nullptr;
    CNode* last_ = nullptr;
};

} // namespace zel
