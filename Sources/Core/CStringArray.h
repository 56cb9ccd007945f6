#pragma once
// Array of owned strings: every element is a pooled CString object of its own,
// freed by the array.

#include "Core/CArray.h"
#include "Core/CString.h"

namespace zel {

class CStringArray {
public:
    CStringArray() = default;
    CStringArray(const CStringArray& other);
    CStringArray(CStringArray&& other) noexcept = default;
    CStringArray& operator=(const CStringArray& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }
    CStringArray& operator=(CStringArray&& other) noexcept;
    ~CStringArray();

    CString& add(const CString& s);
    CString& add(const char* bytes);
    CString& addEmpty();
    void resize(int32_t n);
    void removeAt(int32_t i);
    // Removes the first element equal to s; false when there is none.
    bool remove(const CString& s);
    int32_t indexOf(const CString& s) const;
    void clear();
    void assign(const CStringArray& other);
    // The same texts in the same order.
    bool operator==(const CStringArray& other) const;

    int32_t count() const { return items_.count(); }
    int32_t size() const { return items_.count(); }
    bool isEmpty() const { return items_.count() == 0; }
    int32_t capacity() const { return items_.capacity(); }
    CString& operator[](int32_t i) { return *items_[i]; }
    const CString& operator[](int32_t i) const { return *items_[i]; }
    // The element object itself (null elements are allowed).
    CString* item(int32_t i) const { return items_[i]; }

    class Iterator {
    public:
        explicit Iterator(CString* const* p) : p_(p) {}
        CString& operator*() const { return **p_; }
        Iterator& operator++()
        {
            ++p_;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return p_ != o.p_; }

    private:
        CString* const* p_;
    };
    Iterator begin() const { return Iterator(items_.begin()); }
    Iterator end() const { return Iterator(items_.end()); }

private:
    // Frees the string objects at indexes from - 1 down to to.
    static void freeRange(CString** items, int32_t from, int32_t to);

    CArray<CString*, 8> items_;
};

} // namespace zel
