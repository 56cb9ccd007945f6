#pragma once
// Main thread: `record`, `give` and destruction, each with the owning
// object's decode mutex held, so that no worker decodes meanwhile. A record
// they replace is kept until the slots go, as a getter on another thread
// may still be reading it.
// Any thread: `get`, `finish`, `isPending` and `pendingFiles`; they take no lock, so that a
// decoder that is off the processor keeps no other thread waiting.
//
// The owned resources of an object's slots (an image set's one, a font's
// five styles) and the files recorded for them while the product defers its
// editor resources. A record is immutable but for its result: every thread
// that decodes it decodes all its files into a result of its own, and the
// first to finish publishes that result with one compare-and-swap; a later
// one drops its own. A slot whose recorded file fails to decode keeps what
// it had, or is emptied, as the owner chooses.

#include "Core/CError.h"
#include "Core/CString.h"
#include "UI/Resources/CEditorResources.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace zel {

// What a slot holds after its recorded file failed to decode.
enum class FailedSlot { kKeepsWhatItHad, kEmpty };

template <class T, size_t N, FailedSlot kFailed>
class CDeferredSlots {
public:
    using Files = std::array<CString, N>;
    // Decodes one file; null with the error on a failure.
    using Decode = T* (*)(const CString& file, CError*& error);

    CDeferredSlots() = default;
    CDeferredSlots(const CDeferredSlots&) = delete;
    CDeferredSlots& operator=(const CDeferredSlots&) = delete;
    ~CDeferredSlots()
    {
        CRecord* record = record_.load(std::memory_order_acquire);
        if (record != nullptr && record->result.load(std::memory_order_acquire) == nullptr)
            CEditorResources::noteLoaded(); // never needed
        delete record;
        for (CRecord* retired : retired_)
            delete retired;
        for (std::atomic<T*>& slot : slots_)
            delete slot.exchange(nullptr, std::memory_order_acq_rel);
    }

    // The slot's resource: the recorded one once decoded, else the one the
    // slot had.
    T* get(size_t slot) const
    {
        if (const CRecord* record = record_.load(std::memory_order_acquire)) {
            const CResult* result = record->result.load(std::memory_order_acquire);
            if (result != nullptr && takesResult(*record, *result, slot))
                return result->made[slot];
        }
        return slots_[slot].load(std::memory_order_acquire);
    }

    // Decodes the files recorded, unless they are decoded already; failures
    // of the decode that comes first are logged with the owner's name.
    void finish(Decode decode, const CString& owner) const
    {
        if (const CRecord* record = record_.load(std::memory_order_acquire))
            if (record->result.load(std::memory_order_acquire) == nullptr)
                finish(*record, decode, owner);
    }

    bool isPending() const
    {
        const CRecord* record = record_.load(std::memory_order_acquire);
        return record != nullptr && record->result.load(std::memory_order_acquire) == nullptr;
    }

    // The files recorded and not decoded yet (empty names elsewhere).
    Files pendingFiles() const
    {
        const CRecord* record = record_.load(std::memory_order_acquire);
        if (record == nullptr || record->result.load(std::memory_order_acquire) != nullptr)
            return Files{};
        return record->files;
    }

    // Records `file` for the slot, beside the files recorded and not decoded
    // yet; what a finished record decoded becomes the slots' own first.
    void record(size_t slot, const CString& file)
    {
        settle();
        auto next = std::make_unique<CRecord>();
        const CRecord* pending = record_.load(std::memory_order_acquire);
        if (pending != nullptr)
            next->files = pending->files;
        else
            CEditorResources::notePending();
        next->files[slot] = file;
        retire(record_.exchange(next.release(), std::memory_order_acq_rel));
    }

    // Gives the slot an owned resource (or none), destroying the one it had
    // and dropping the file recorded for it.
    void give(size_t slot, T* made)
    {
        settle();
        if (const CRecord* pending = record_.load(std::memory_order_acquire)) {
            auto next = std::make_unique<CRecord>();
            next->files = pending->files;
            next->files[slot] = CString();
            bool any = false;
            for (const CString& file : next->files)
                any = any || !file.isEmpty();
            if (!any) {
                next.reset();
                CEditorResources::noteLoaded();
            }
            retire(record_.exchange(next.release(), std::memory_order_acq_rel));
        }
        T* old = slots_[slot].exchange(made, std::memory_order_acq_rel);
        if (old != made)
            delete old;
    }

private:
    struct CResult {
        std::array<T*, N> made{}; // owned until handed over to the slots
        bool handedOver = false;
        ~CResult()
        {
            if (!handedOver)
                for (T* object : made)
                    delete object;
        }
    };
    struct CRecord {
        Files files;
        mutable std::atomic<CResult*> result{nullptr}; // owned
        ~CRecord() { delete result.load(std::memory_order_acquire); }
    };

    static bool takesResult(const CRecord& record, const CResult& result, size_t slot)
    {
        if (result.made[slot] != nullptr)
            return true;
        return kFailed == FailedSlot::kEmpty && !record.files[slot].isEmpty();
    }

    const CResult* finish(const CRecord& record, Decode decode, const CString& owner) const
    {
        auto made = std::make_unique<CResult>();
        std::array<CError*, N> errors{};
        for (size_t i = 0; i < N; ++i)
            if (!record.files[i].isEmpty())
                made->made[i] = decode(record.files[i], errors[i]);
        CResult* first = nullptr;
        const bool won = record.result.compare_exchange_strong(first, made.get(), std::memory_order_acq_rel);
        for (CError* error : errors) {
            if (won && error != nullptr)
                CError::logAndRelease(CError::add(error, ZEL_HERE, owner));
            else
                CError::release(error);
        }
        if (!won)
            return first; // another decode came first: this one's go
        CEditorResources::noteLoaded();
        return made.release();
    }

    // A record that is decoded gives its resources to their slots, the ones
    // there before destroyed.
    void settle()
    {
        CRecord* record = record_.load(std::memory_order_acquire);
        CResult* result = record != nullptr ? record->result.load(std::memory_order_acquire) : nullptr;
        if (result == nullptr)
            return;
        for (size_t i = 0; i < N; ++i)
            if (takesResult(*record, *result, i))
                delete slots_[i].exchange(result->made[i], std::memory_order_acq_rel);
        result->handedOver = true;
        retire(record_.exchange(nullptr, std::memory_order_acq_rel));
    }

    void retire(CRecord* record)
    {
        if (record != nullptr)
            retired_.push_back(record);
    }

    mutable std::array<std::atomic<T*>, N> slots_{}; // owned
    std::atomic<CRecord*> record_{nullptr};          // owned
    std::vector<CRecord*> retired_;                  // owned
};

} // namespace zel
