/*
 * Stores one pooled CString per text and keeps just the pointers in items_, so a reference
 * returned by add stays good while the array grows or shifts, until that element is removed.
 * Strings are freed through poolDelete, in freeRange for whole stretches and in removeAt for one.
 * Both leave a dead pointer in the slot, so the array must be shortened straight after.
 */
#include "Core/CStringArray.h"

namespace zel {

CStringArray::CStringArray(const CStringArray& other)
{
    items_.setCapacity(other.count());
    for (const CString& s : other)
        add(s);
}

CStringArray& CStringArray::operator=(CStringArray&& other) noexcept
{
    // Moving an array onto itself must do nothing, because clear would free the very strings that
    // are to be kept.
    if (this != &other) {
        clear();
        items_ = static_cast<CArray<CString*, 8>&&>(other.items_);
    }
    return *this;
}

CStringArray::~CStringArray()
{
    clear();
}

CString& CStringArray::add(const CString& s)
{
    CString* item = poolNew<CString>(s);
    items_.add(item);
    return *item;
}

CString& CStringArray::add(const char* bytes)
{
    CString* item = poolNew<CString>(bytes);
    items_.add(item);
    return *item;
}

CString& CStringArray::addEmpty()
{
    CString* item = poolNew<CString>();
    items_.add(item);
    return *item;
}

void CStringArray::freeRange(CString** items, int32_t from, int32_t to)
{
    for (int32_t i = from - 1; i >= to; --i)
        poolDelete(items[i]);
}

void CStringArray::resize(int32_t n)
{
    const int32_t old = items_.count();
    if (n > old) {
        items_.resize(n);
        // The grown slots get real empty strings, since operator[] and the iterator dereference
        // each pointer without a test.
        for (int32_t i = old; i < n; ++i)
            items_[i] = poolNew<CString>();
    } else {
        freeRange(items_.data(), old, n);
        items_.resize(n);
    }
}

void CStringArray::removeAt(int32_t i)
{
    poolDelete(items_[i]);
    items_.removeAt(i);
}

bool CStringArray::remove(const CString& s)
{
    int32_t i = indexOf(s);
    if (i < 0)
        return false;
    removeAt(i);
    return true;
}

int32_t CStringArray::indexOf(const CString& s) const
{
    // Skips null elements and compares lengths first, so that most mismatches cost no text
    // comparison.
    for (int32_t i = 0; i < items_.count(); ++i)
        if (items_[i] != nullptr && items_[i]->length() == s.length() && *items_[i] == s)
            return i;
    return -1;
}

void CStringArray::clear()
{
    freeRange(items_.data(), items_.count(), 0);
    items_.clear();
}

bool CStringArray::operator==(const CStringArray& other) const
{
    if (count() != other.count())
        return false;
    for (int32_t i = 0; i < count(); ++i)
        if ((*this)[i] != other[i])
            return false;
    return true;
}

void CStringArray::assign(const CStringArray& other)
{
    if (this == &other)
        return;
    // Frees the old strings before copying; the test above keeps self-assignment from destroying
    // its source.
    clear();
    if (items_.capacity() < other.count())
        items_.setCapacity(arrayGrownCapacity(items_.capacity(), other.count()));
    for (const CString& s : other)
        add(s);
}

} // namespace zel
