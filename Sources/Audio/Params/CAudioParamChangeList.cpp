#include "Audio/Params/CAudioParamChangeList.h"

#include "Core/CTreeMap.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zel {

// --- node

inline void CAudioParamChangeList::CNode::syncValues()
{
    change.values = values_.isEmpty() ? nullptr : values_.data();
    change.items = &items_;
}

void CAudioParamChangeList::CNode::releaseItems(int32_t from, int32_t to)
{
    if (change.layout.holdsItems())
        for (int32_t e = from; e < to; ++e)
            items_.releaseItem(CAudioParamData::idFromValue(values_[e]));
}

inline void CAudioParamChangeList::CNode::writeValues(int32_t at, const CAudioParamChange& newer)
{
    const int32_t n = newer.elementCount;
    if (change.layout.holdsItems()) {
        for (int32_t i = 0; i < n; ++i)
            values_[at + i] = items_.copyItemOrEmpty(CAudioParamData::idFromValue(newer.values[i]), newer.items,
                                                     change.layout.dataType);
    } else if (n == 1 && change.layout.elementSize == 1) {
        values_[at] = newer.values[0]; // the common one-value record, without a library call
    } else if (n > 0) {
        const int32_t esize = change.layout.elementSize;
        std::memcpy(values_.data() + at * esize, newer.values, size_t(n) * size_t(esize) * sizeof(double));
    }
}

// Every change on its way to the audio thread builds a node, so the two
// helpers above are inline here.
CAudioParamChangeList::CNode::CNode(CAudioParam* param, const CAudioParamChange& change) : param(param), change(change)
{
    this->change.values = nullptr;
    this->change.items = &items_;
    if (!change.isWellFormed())
        return;
    values_.resize(change.elementCount * change.layout.elementSize);
    writeValues(0, change);
    syncValues();
}

bool CAudioParamChangeList::CNode::merge(const CAudioParamChange& newer)
{
    if (!change.isWellFormed() || !newer.isWellFormed() || newer.layout != change.layout)
        return false;
    if (change.isEveryGroup() || newer.isEveryGroup())
        return false;
    const bool merged = newer.firstElement <= change.firstElement ? mergeFromBefore(newer) : mergeFromInside(newer);
    syncValues();
    return merged;
}

// The newer record starts at or before this node.
bool CAudioParamChangeList::CNode::mergeFromBefore(const CAudioParamChange& newer)
{
    const int32_t esize = change.layout.elementSize;
    const int32_t nf = change.firstElement, nc = change.elementCount;
    const int32_t rf = newer.firstElement, rc = newer.elementCount;
    if (newer.setCount || rf + rc >= nf + nc) {
        // The newer record replaces this one (and, with its count, ends the
        // group where it ends).
        releaseItems(0, nc);
        values_.resize(rc * esize);
        writeValues(0, newer);
        change.firstElement = rf;
        change.elementCount = rc;
        change.setCount = change.setCount || newer.setCount;
        return true;
    }
    if (rf + rc < nf)
        return false; // a gap before this node
    // The newer record covers this node's start: its elements, then this
    // node's elements from the first it does not cover.
    const int32_t shift = nf - rf;
    releaseItems(0, rf + rc - nf);
    values_.resize((nc + shift) * esize);
    std::memmove(values_.data() + shift * esize, values_.data(), size_t(nc) * size_t(esize) * sizeof(double));
    writeValues(0, newer);
    change.firstElement = rf;
    change.elementCount = nc + shift;
    return true;
}

// The newer record starts inside or right after this node.
bool CAudioParamChangeList::CNode::mergeFromInside(const CAudioParamChange& newer)
{
    const int32_t esize = change.layout.elementSize;
    const int32_t nf = change.firstElement, nc = change.elementCount;
    if (newer.firstElement > nf + nc)
        return false; // a gap after this node
    const int32_t off = newer.firstElement - nf;
    const int32_t end = off + newer.elementCount;
    releaseItems(off, std::min(end, nc));
    if (newer.setCount)
        releaseItems(end, nc); // dropped by the newer count
    if (end > nc || newer.setCount) {
        values_.resize(end * esize);
        change.elementCount = end;
    }
    writeValues(off, newer);
    change.setCount = change.setCount || newer.setCount;
    return true;
}

// --- list

CAudioParamChangeList::CNode* CAudioParamChangeList::add(CAudioParam* param, const CAudioParamChange& change)
{
    auto* node = new CNode(param, change);
    link(node);
    return node;
}

bool CAudioParamChangeList::mergeLast(CAudioParam* param, const CAudioParamChange& change)
{
    if (change.isEveryGroup())
        return false;
    CNode* candidate = nullptr;
    for (CNode* node = first_; node != nullptr; node = node->next) {
        if (node->param != param)
            continue;
        if (node->change.isEveryGroup())
            candidate = nullptr;
        else if (node->change.group == change.group)
            candidate = node;
    }
    return candidate != nullptr && candidate->merge(change);
}

namespace {

// The last node of each parameter and group that a later change may merge
// into.
class CMergeIndex {
public:
    void note(CAudioParamChangeList::CNode* node)
    {
        const auto param = reinterpret_cast<uintptr_t>(node->param);
        if (!node->change.isEveryGroup()) {
            map_[{param, node->change.group}] = node;
            return;
        }
        // A change of every group: no earlier node of the parameter may
        // take later changes.
        for (auto* entry = map_.first(); entry != nullptr;) {
            auto* following = CMap::next(entry);
            if (entry->key.first == param)
                map_.erase(entry);
            entry = following;
        }
    }
    CAudioParamChangeList::CNode* find(const CAudioParamChangeList::CNode* node) const
    {
        CAudioParamChangeList::CNode* const* hit =
            map_.lookup({reinterpret_cast<uintptr_t>(node->param), node->change.group});
        return hit != nullptr ? *hit : nullptr;
    }

private:
    using CMap = CTreeMap<std::pair<uintptr_t, int32_t>, CAudioParamChangeList::CNode*>;
    CMap map_;
};

} // namespace

void CAudioParamChangeList::appendMerged(CAudioParamChangeList& other)
{
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        append(other);
        return;
    }
    CMergeIndex index;
    for (CNode* node = first_; node != nullptr; node = node->next)
        index.note(node);
    CNode* node = other.first_;
    other.first_ = other.last_ = nullptr;
    while (node != nullptr) {
        CNode* following = node->next;
        CNode* target = node->change.isEveryGroup() ? nullptr : index.find(node);
        if (target != nullptr && target->merge(node->change)) {
            delete node;
        } else {
            link(node);
            index.note(node);
        }
        node = following;
    }
}

void CAudioParamChangeList::append(CAudioParamChangeList& other)
{
    if (other.isEmpty())
        return;
    if (last_ != nullptr)
        last_->next = other.first_;
    else
        first_ = other.first_;
    last_ = other.last_;
    other.first_ = other.last_ = nullptr;
}

void CAudioParamChangeList::clear()
{
    CNode* node = first_;
    first_ = last_ = nullptr;
    while (node != nullptr) {
        CNode* following = node->next;
        delete node;
        node = following;
    }
}

} // namespace zel
