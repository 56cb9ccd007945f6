#pragma once
// Growable array of plain values with N inline slots; storage moves to the
// pooled allocator at the first capacity above N and never moves back.

#include "Core/CMemPool.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zel {

// Capacity change shared by every array instance: returns the storage for the
// new capacity, copying `oldCapacity` elements out of the inline slots when the
// array leaves them, or reallocating a pooled block.
void* arrayChangeStorage(void* items, void* inlineSlots, int32_t oldCapacity, int32_t newCapacity, size_t elementSize,
                         int32_t inlineCount);
// The growth rule: c -> c + c*10/16 + 1, repeated until the capacity reaches `needed`.
int32_t arrayGrownCapacity(int32_t capacity, int32_t needed);

template<typename T, int N = (sizeof(T) == 1 ? 64 : sizeof(T) <= 4 ? 16 : sizeof(T) <= 8 ? 8 : 4)> class CArray {
    static_assert(std::is_trivially_copyable_v<T>, "CArray holds plain values moved with byte copies");

public:
    static constexpr int kInline = N;

    CArray() = default;
    CArray(const CArray& other) { copyFrom(other); }
    CArray(CArray&& other) noexcept { takeFrom(other); }
    CArray& operator=(const CArray& other)
    {
        if (this != &other) {
            count_ = 0;
            copyFrom(other);
        }
        return *this;
    }
    CArray& operator=(CArray&& other) noexcept
    {
        if (this != &other) {
            freeStorage();
            takeFrom(other);
        }
        return *this;
    }
    ~CArray() { freeStorage(); }

    void setCapacity(int32_t n)
    {
        items_ = static_cast<T*>(arrayChangeStorage(items_, inline_, capacity_, n, sizeof(T), N));
        capacity_ = n;
    }
    void reserve(int32_t n) { setCapacity(n); }

    void add(const T& value)
    {
        T copy = value; // value may live in this array
        *addEmpty() = copy;
    }
    T* addEmpty()
    {
        if (count_ == capacity_)
            setCapacity(arrayGrownCapacity(capacity_, count_ + 1));
        return &items_[count_++];
    }
    // Sets the count, growing the capacity by the growth rule; new elements are
    // left unset.
    void resize(int32_t n)
    {
        if (n > capacity_)
            setCapacity(arrayGrownCapacity(capacity_, n));
        count_ = n;
    }
    void removeAt(int32_t i)
    {
        std::memmove(static_cast<void*>(&items_[i]), &items_[i + 1], size_t(count_ - i - 1) * sizeof(T));
        --count_;
    }
    void insertAt(int32_t i, const T& value)
    {
        T copy = value;
        addEmpty();
        std::memmove(static_cast<void*>(&items_[i + 1]), &items_[i], size_t(count_ - 1 - i) * sizeof(T));
        items_[i] = copy;
    }
    int32_t indexOf(const T& value) const
    {
        for (int32_t i = 0; i < count_; ++i)
            if (std::memcmp(&items_[i], &value, sizeof(T)) == 0)
                return i;
        return -1;
    }
    void clear() { count_ = 0; }

    int32_t count() const { return count_; }
    int32_t size() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    int32_t capacity() const { return capacity_; }
    bool usesInline() const { return items_ == reinterpret_cast<const T*>(inline_); }
    T* data() { return items_; }
    const T* data() const { return items_; }
    T& operator[](int32_t i) { return items_[i]; }
    const T& operator[](int32_t i) const { return items_[i]; }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

private:
    void copyFrom(const CArray& other)
    {
        if (other.count_ > capacity_)
            setCapacity(other.count_);
        if (other.count_ > 0)
            std::memcpy(static_cast<void*>(items_), other.items_, size_t(other.count_) * sizeof(T));
        count_ = other.count_;
    }
    void takeFrom(CArray& other)
    {
        if (other.items_ != nullptr && other.usesInline()) {
            items_ = reinterpret_cast<T*>(inline_);
            std::memcpy(inline_, other.inline_, sizeof inline_);
        } else {
            items_ = other.items_;
        }
        capacity_ = other.capacity_;
        count_ = other.count_;
        other.items_ = nullptr;
        other.capacity_ = 0;
        other.count_ = 0;
    }
    void freeStorage()
    {
        if (items_ != nullptr && !usesInline())
            freeMem(items_);
        items_ = nullptr;
        capacity_ = 0;
        count_ = 0;
    }

    int32_t capacity_ = 0;
    T* items_ = nullptr;
    alignas(T) unsigned char inline_[N * sizeof(T)];
    int32_t count_ = 0;
};

} // namespace zel
