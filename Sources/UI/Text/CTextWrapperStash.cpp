// A long list set aside with its lines: a list shown again (the bank a
// refused change leaves, a bank chosen back) is not wrapped anew.

#include "UI/Text/CTextWrapper.h"

#include <utility>

namespace zel {

void CTextWrapper::stashParagraphs()
{
    // Only lines wrapped under today's settings are worth keeping; the
    // paragraphs waiting for a wrap (a highlight that moved) are wrapped
    // when the list comes back.
    if (paragraphs.count() < kStashedParagraphs || remeasure)
        return;
    dropStash();
    std::swap(stash_, paragraphs);
    std::swap(stashDirty_, dirtyParagraphs);
    dirtyParagraphs.clear();
    stashActive_ = activeParagraph;
    stashPassword_ = password;
    stashElided_ = elided;
    stashMaxLength_ = maxParagraphLength;
    // The line index and links still name the stashed lines: rebuilt by the
    // next layout, as after any change.
    layoutDirty = true;
}

bool CTextWrapper::takeStashed(const CStringArray& texts)
{
    if (stash_.isEmpty() || stash_.count() != texts.count() || stashPassword_ != password ||
        stashElided_ != elided || stashMaxLength_ != maxParagraphLength)
        return false;
    for (int32_t i = 0; i < texts.count(); ++i)
        if (stash_[i]->rawText != texts[i])
            return false;
    CArray<CParagraph*, 8> taken;
    std::swap(taken, stash_);
    CArray<int32_t, 16> takenDirty;
    std::swap(takenDirty, stashDirty_);
    const int32_t takenActive = stashActive_;
    // The list shown goes aside in turn (two long lists shown by turns are
    // wrapped once each); a short one, or one all of whose lines wait for a
    // wrap, goes.
    stashParagraphs();
    for (CParagraph* paragraph : paragraphs)
        delete paragraph;
    paragraphs.clear();
    dirtyParagraphs.clear();
    std::swap(paragraphs, taken);
    layoutDirty = true;
    for (const int32_t index : takenDirty)
        markDirty(index);
    // The highlighted paragraph is wrapped from its composed text.
    if (takenActive != activeParagraph) {
        if (takenActive >= 0 && takenActive < paragraphs.count())
            markDirty(takenActive);
        if (activeParagraph >= 0 && activeParagraph < paragraphs.count())
            markDirty(activeParagraph);
    }
    return true;
}

void CTextWrapper::dropStash()
{
    for (CParagraph* paragraph : stash_)
        delete paragraph;
    stash_.clear();
    stashDirty_.clear();
}

} // namespace zel
