/*
 * Keeps the date of the last check in the local store and shows it through a title template. At
 * start the title attribute is saved as the template and the stored date is read. A check then
 * asks the opener to open a page, stores today's date and writes the title again from the saved
 * template.
 */
#include "UI/Controls/CLastCheckDate.h"

#include "Core/CAppData.h"
#include "Core/CStringArray.h"

#include <cstdio>

namespace zel {

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::time_t systemNow()
{
    return std::time(nullptr);
}

} // namespace

CLastCheckDate::CLastCheckDate() = default;

CLastCheckDate::~CLastCheckDate() = default;

CError* CLastCheckDate::initChilds()
{
    if (CError* err = CTextView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    opener_.set(this, CString(".url-opener"), CString(), nullptr, CString());
    opener_.required = true;
    // Must be read before updateTitle, which overwrites the same attribute; afterwards the
    // placeholder would be gone.
    template_ = getAttrString(CString("title"));
    storedDate_ = CAppData::readString(CAppData::local(), CString(kRecordName), CString());
    if (CError* err = updateTitle())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CLastCheckDate::updateTitle()
{
    CString title;
    if (!storedDate_.isEmpty()) {
        title = template_;
        // Searching on after each inserted date: a date holding the
        // placeholder is not expanded again.
        title.replaceAll(CString(kPlaceholder), storedDate_);
    }
    if (CError* err = setAttribute(CString("title"), title))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CString CLastCheckDate::formatDate(std::time_t time)
{
    std::tm local{};
    // Also keeps the index into kMonths within 0 to 11.
    if (localtime_r(&time, &local) == nullptr || local.tm_mon < 0 || local.tm_mon > 11)
        return CString();
    char text[64];
    // tm_year counts from 1900: tm_mon 2, tm_mday 5 and tm_year 124 give "Mar 5, 2024".
    std::snprintf(text, sizeof text, "%s %d, %d", kMonths[local.tm_mon], local.tm_mday, local.tm_year + 1900);
    // The stored form is three pieces: month, "D,", year.
    CStringArray pieces;
    CString(text).split(' ', pieces, true, true);
    return pieces.count() == 3 ? CString(text) : CString();
}

CError* CLastCheckDate::onCheck()
{
    // Without an opener the date is still stored and shown.
    if (CObject* opener = opener_.resolve()) {
        CAttrMap none;
        opener->postBridgedEvent(getFullName(), CString("open-url"), none);
    }
    const CString today = formatDate(clock_ != nullptr ? clock_() : systemNow());
    // An empty date, meaning the conversion failed, leaves the earlier one in place.
    if (!today.isEmpty()) {
        storedDate_ = today;
        CAppData::writeString(CAppData::local(), CString(kRecordName), storedDate_, this);
    }
    if (CError* err = updateTitle())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
