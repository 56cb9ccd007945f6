#pragma once
// Main thread only.
//
// A mark of an object's life that outlives the object. The owner keeps a
// CLiveToken as a member; code that calls out of the object (into events
// that may destroy it) takes a `Ref` first and afterwards asks the ref
// whether the owner still exists, without touching the owner. The shared
// mark is made on the first `ref` and freed with the last holder.
//
//   CLiveToken::Ref alive = liveToken_.ref();
//   err = target->runEvent(name, params);
//   if (!alive.isAlive())
//       return nullptr; // this object is gone: touch nothing of it

#include "Core/CMemPool.h"

#include <cstdint>
#include <utility>

namespace zel {

class CLiveToken {
    struct Mark : CZelMemAllocator {
        uint32_t holders = 1;
        bool alive = true;
    };

public:
    class Ref {
    public:
        Ref() = default;
        Ref(const Ref& other) : mark_(other.mark_) { hold(); }
        Ref(Ref&& other) noexcept : mark_(std::exchange(other.mark_, nullptr)) {}
        Ref& operator=(Ref other) noexcept
        {
            std::swap(mark_, other.mark_);
            return *this;
        }
        ~Ref() { drop(mark_); }

        // False for an empty ref and once the owner is destroyed.
        bool isAlive() const { return mark_ != nullptr && mark_->alive; }

    private:
        friend class CLiveToken;
        explicit Ref(Mark* mark) : mark_(mark) { hold(); }
        void hold()
        {
            if (mark_ != nullptr)
                ++mark_->holders;
        }
        Mark* mark_ = nullptr;
    };

    CLiveToken() = default;
    CLiveToken(const CLiveToken&) = delete;
    CLiveToken& operator=(const CLiveToken&) = delete;
    ~CLiveToken()
    {
        if (mark_ != nullptr)
            mark_->alive = false;
        drop(mark_);
    }

    Ref ref()
    {
        if (mark_ == nullptr)
            mark_ = new Mark();
        return Ref(mark_);
    }

private:
    static void drop(Mark* mark)
    {
        if (mark != nullptr && --mark->holders == 0)
            delete mark;
    }

    Mark* mark_ = nullptr;
};

} // namespace zel
