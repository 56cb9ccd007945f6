#pragma once
// Array of owned objects: pointers in a CArray with 8 inline slots, each
// element constructed in place in a block from the pooled allocator and
// destroyed with the array.

#include "Core/CArray.h"
#include "Core/CMemPool.h"

#include <cstdint>

namespace zel {

template<typename T> class CObjArray {
public:
    CObjArray() = default;
    CObjArray(const CObjArray&) = delete;
    CObjArray& operator=(const CObjArray&) = delete;
    ~CObjArray() { clear(); }

    // A new empty element at the end.
    T* add()
    {
        T* element = poolNew<T>();
        items_.add(element);
        return element;
    }

    // Copies of the other array's elements, after one capacity change.
    void append(const CObjArray& other)
    {
        const int32_t n = other.count();
        if (n == 0)
            return;
        if (items_.count() + n > items_.capacity())
            items_.setCapacity(arrayGrownCapacity(items_.capacity(), items_.count() + n));
        for (int32_t i = 0; i < n; ++i)
            items_.add(poolNew<T>(*other.items_[i]));
    }

    void removeAt(int32_t i)
    {
        poolDelete(items_[i]);
        items_.removeAt(i);
    }
    // Destroys every element; the storage stays.
    void clear()
    {
        for (T* element : items_)
            poolDelete(element);
        items_.clear();
    }

    int32_t count() const { return items_.count(); }
    bool isEmpty() const { return items_.isEmpty(); }
    int32_t capacity() const { return items_.capacity(); }
    bool usesInline() const { return items_.usesInline(); }
    T* operator[](int32_t i) const { return items_[i]; }
    T* const* begin() const { return items_.begin(); }
    T* const* end() const { return items_.end(); }

private:
    CArray<T*, 8> items_;
};

} // namespace zel
