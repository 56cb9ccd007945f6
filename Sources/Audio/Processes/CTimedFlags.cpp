/*
 * Counts down armed flags in a linked list and sets each one when its time is up. Nodes move
 * between this active list and a free list, and their blocks go back to the allocator only in the
 * destructor.
 */
#include "Audio/Processes/CTimedFlags.h"

#include "Core/CMemPool.h"

namespace zel {

CTimedFlags::~CTimedFlags()
{
    for (CTimedFlag* block : storage_)
        freeMem(block);
}

// The flag's memory must stay valid until a tick sets it or `clear` drops the node.
void CTimedFlags::arm(uint8_t* flag, double seconds)
{
    CTimedFlag* node = takeNode();
    node->remaining = seconds;
    node->flag = flag;
    node->next = nullptr;
    if (tail_ != nullptr)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
}

void CTimedFlags::tick(double elapsed)
{
    CTimedFlag* previous = nullptr;
    for (CTimedFlag* node = head_; node != nullptr;) {
        // Read first, because `giveBack` reuses the link for the free list.
        CTimedFlag* next = node->next;
        // The test precedes the subtraction: 0.015 s with ticks of 0.01 s goes to 0.005, then
        // -0.005, and fires on the third tick.
        if (node->remaining <= 0.0) {
            *node->flag = 1;
            (previous != nullptr ? previous->next : head_) = next;
            if (tail_ == node)
                tail_ = previous;
            giveBack(node);
        } else {
            node->remaining -= elapsed;
            previous = node;
        }
        node = next;
    }
}

void CTimedFlags::clear()
{
    while (head_ != nullptr) {
        CTimedFlag* next = head_->next;
        giveBack(head_);
        head_ = next;
    }
    tail_ = nullptr;
}

int32_t CTimedFlags::activeCount() const
{
    int32_t count = 0;
    for (const CTimedFlag* node = head_; node != nullptr; node = node->next)
        ++count;
    return count;
}

CTimedFlag* CTimedFlags::takeNode()
{
    if (free_ == nullptr) {
        auto* block = static_cast<CTimedFlag*>(allocMemChecked(sizeof(CTimedFlag) * kNodesPerBlock));
        storage_.add(block);
        for (int32_t i = 0; i < kNodesPerBlock; ++i)
            giveBack(&block[i]);
    }
    CTimedFlag* node = free_;
    free_ = node->next;
    return node;
}

void CTimedFlags::giveBack(CTimedFlag* node)
{
    node->next = free_;
    free_ = node;
}

} // namespace zel
