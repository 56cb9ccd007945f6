#pragma once
// A task posted to the main loop: any callable taking no argument, moved in.
// Callables of up to kInlineBytes (a pointer and a few handles, what the
// editor's posts capture) are kept inside the task, so that posting them
// allocates nothing; larger ones go to the heap. Move-only.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace zel {

class CLoopTask {
public:
    static constexpr size_t kInlineBytes = 48;

    CLoopTask() = default;
    template<typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CLoopTask>>>
    CLoopTask(F&& f) // NOLINT: implicit, as a lambda is handed to post()
    {
        using Fn = std::decay_t<F>;
        if constexpr (sizeof(Fn) <= kInlineBytes && alignof(Fn) <= alignof(std::max_align_t) &&
                      std::is_nothrow_move_constructible_v<Fn>) {
            ::new (static_cast<void*>(storage_)) Fn(std::forward<F>(f));
            ops_ = &kInlineOps<Fn>;
        } else {
            heap_ = new Fn(std::forward<F>(f));
            ops_ = &kHeapOps<Fn>;
        }
    }
    CLoopTask(CLoopTask&& other) noexcept { take(other); }
    CLoopTask& operator=(CLoopTask&& other) noexcept
    {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    CLoopTask(const CLoopTask&) = delete;
    CLoopTask& operator=(const CLoopTask&) = delete;
    ~CLoopTask() { reset(); }

    explicit operator bool() const { return ops_ != nullptr; }
    void operator()() { ops_->call(*this); }

    void reset()
    {
        if (ops_ != nullptr)
            ops_->destroy(*this);
        ops_ = nullptr;
        heap_ = nullptr;
    }

private:
    struct Ops {
        void (*call)(CLoopTask&);
        void (*move)(CLoopTask& to, CLoopTask& from); // leaves `from` without a callable
        void (*destroy)(CLoopTask&);
    };

    template<typename Fn> static Fn& inlined(CLoopTask& t) { return *std::launder(reinterpret_cast<Fn*>(t.storage_)); }
    template<typename Fn> static void callInline(CLoopTask& t) { inlined<Fn>(t)(); }
    template<typename Fn> static void moveInline(CLoopTask& to, CLoopTask& from)
    {
        ::new (static_cast<void*>(to.storage_)) Fn(std::move(inlined<Fn>(from)));
        inlined<Fn>(from).~Fn();
    }
    template<typename Fn> static void destroyInline(CLoopTask& t) { inlined<Fn>(t).~Fn(); }
    template<typename Fn> static void callHeap(CLoopTask& t) { (*static_cast<Fn*>(t.heap_))(); }
    static void moveHeap(CLoopTask& to, CLoopTask& from) { to.heap_ = from.heap_; }
    template<typename Fn> static void destroyHeap(CLoopTask& t) { delete static_cast<Fn*>(t.heap_); }

    template<typename Fn> static const Ops kInlineOps;
    template<typename Fn> static const Ops kHeapOps;

    void take(CLoopTask& other)
    {
        ops_ = other.ops_;
        if (ops_ != nullptr)
            ops_->move(*this, other);
        other.ops_ = nullptr;
        other.heap_ = nullptr;
    }

    const Ops* ops_ = nullptr;
    void* heap_ = nullptr;
    alignas(std::max_align_t) unsigned char storage_[kInlineBytes];
};

template<typename Fn>
inline constexpr CLoopTask::Ops CLoopTask::kInlineOps = {&CLoopTask::callInline<Fn>, &CLoopTask::moveInline<Fn>,
                                                          &CLoopTask::destroyInline<Fn>};
template<typename Fn>
inline constexpr CLoopTask::Ops CLoopTask::kHeapOps = {&CLoopTask::callHeap<Fn>, &CLoopTask::moveHeap,
                                                        &CLoopTask::destroyHeap<Fn>};

} // namespace zel
