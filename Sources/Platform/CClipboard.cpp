/*
 * Forwards the process-wide clipboard calls to one service slot, and keeps the in-process
 * clipboard as a string and a flag under one mutex.
 */
#include "Platform/CClipboard.h"

#include "Platform/CServiceSlot.h"

namespace zel {

CProcessClipboard::CProcessClipboard() = default;

CProcessClipboard::~CProcessClipboard() = default;

namespace {

constinit CServiceSlot<CClipboard, CProcessClipboard> gClipboard;

} // namespace

CClipboard& CClipboard::instance()
{
    return gClipboard.get();
}

CClipboard* CClipboard::setInstance(CClipboard* clipboard)
{
    return gClipboard.set(clipboard);
}

void CClipboard::releaseBuiltIn()
{
    gClipboard.releaseBuiltIn();
}

bool CProcessClipboard::getText(std::string& utf8)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // On false the caller's string is left as it was.
    if (!hasText_)
        return false;
    utf8 = text_;
    return true;
}

void CProcessClipboard::setText(std::string_view utf8)
{
    std::lock_guard<std::mutex> lock(mutex_);
    text_.assign(utf8);
    // Set for an empty text too, so that `getText` then succeeds with an empty string.
    hasText_ = true;
}

void CProcessClipboard::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    text_.clear();
    hasText_ = false;
}

} // namespace zel
