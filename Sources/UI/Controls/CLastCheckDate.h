#pragma once
// Main thread only (the editor's).
//
// "ui:last-check-date": a text view showing when the user last asked to
// check for a newer version. Its "title" at initChilds is the template,
// every "%date%" in it replaced by the date kept in the local store under
// "last-check-date"; without a stored date the title is empty. The event
// "check" posts "open-url" to ".url-opener" and stores today's date as
// "Mon D, YYYY" (English month abbreviation, day without leading zero).

#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Text/CTextView.h"

#include <ctime>

namespace zel {

class CLastCheckDate : public CTextView {
public:
    static constexpr char kTag[] = "ui:last-check-date";
    static constexpr char kRecordName[] = "last-check-date";
    static constexpr char kPlaceholder[] = "%date%";
    using CClock = std::time_t (*)();

    CLastCheckDate();
    ~CLastCheckDate() override;

    // Binds the opener, keeps the template, reads the stored date.
    CError* initChilds() override;

    // --- virtual operations after those of CTextView
    virtual CError* onCheck();

    // The template with the stored date, or the empty text.
    CError* updateTitle();

    // "Mon D, YYYY" of the local date at `time`; empty when the time has
    // no local date.
    static CString formatDate(std::time_t time);
    // Where "today" comes from (the system clock unless a test sets one).
    void setClock(CClock clock) { clock_ = clock; }
    const CString& getStoredDate() const { return storedDate_; }

    static CObject* create() { return new CLastCheckDate(); }
    static void bindClass(CClassInfo& info)
    {
        CTextView::bindClass(info);
        ZEL_BIND_EVENT(info, CLastCheckDate, "check", onCheck);
    }

private:
    CString storedDate_;
    CString template_;
    CTarget<CObject*> opener_;
    CClock clock_ = nullptr;
};

} // namespace zel
