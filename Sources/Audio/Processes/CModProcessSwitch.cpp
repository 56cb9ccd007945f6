/*
 * Picks a child process from a configured list by a parameter value and swaps it while audio runs.
 * The definition parses the list into entries keyed by index; update() reads index and count,
 * builds the new children and wires them into a chain. During a swap the old chain lives on in
 * fadingChildren_ and fadingChain_, and both chains run until a timed flag lets the next update()
 * destroy the old one. The fade is made either by the chains' own output fades or by two bridges,
 * and changes arriving meanwhile wait for its end.
 */
#include "Audio/Processes/CModProcessSwitch.h"

#include "Audio/Processes/CModBridge.h"

#include "Audio/Params/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CError.h"
#include "Core/CStringArray.h"

#include <cmath>

namespace zel {

namespace {

// Half away from zero, held to the 32-bit range; not-a-number gives 0.
int32_t roundedValue(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = CAudioParamConverter::roundHalfAway(x);
    // The clamp comes before the cast because converting an out-of-range double to int32_t is
    // undefined; 3e9 gives 2147483647.
    return int32_t(std::fmax(-2147483648.0, std::fmin(r, 2147483647.0)));
}

} // namespace

// --- definition

CError* CModProcessSwitchDef::initChilds()
{
    if (CError* err = CAudioProcessDefBase::initChilds())
        return CError::add(err, ZEL_HERE);
    defChildName_ = getAttrString("def-child-name");
    defIndex_ = getAttrInt("def-index");
    allpassBank_ = getAttrBool("is-allpass-bank");
    crossfadeSeconds_ = getAttrDouble(CString("xfade-length"));
    CStringArray pieces;
    getAttrString("process-list").split(';', pieces, true, true);
    for (int32_t i = 0; i < pieces.count(); ++i)
        if (CError* err = parseItem(pieces[i], i))
            return err;
    return nullptr;
}

// An item has the form index:path or index:path=name. For "2:a=b" the entry has key 2, the path
// "a" is looked up and the children get the name part "b"; without "=" the default child name
// applies.
CError* CModProcessSwitchDef::parseItem(const CString& item, int32_t i)
{
    const int32_t colon = item.find(CString(":"));
    if (colon < 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CModProcessSwitchDef_init_NoIndex No index delimiter ':' found in item #%1.",
                           CString::fromInt(i));
    const CString indexText = item.substring(0, uint32_t(colon));
    // The fallback -1 lets unreadable text and negative numbers end in the same error.
    const int32_t index = indexText.toInt(-1);
    if (index < 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CModProcessSwitchDef_init_IndexError Invalid index value '%1' in item #%2.",
                           indexText, CString::fromInt(i));
    bool inserted = false;
    CEntry& entry = entries_.findOrInsert(index, &inserted)->value;
    if (!inserted)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CModProcessSwitchDef_init_IndexDupeError Duplicate index value '%1' used in item "
                           "#%2.",
                           indexText, CString::fromInt(i));
    CString path = item.substring(colon + 1);
    const int32_t equals = path.find(CString("="));
    if (equals >= 0) {
        entry.childName = path.substring(equals + 1);
        path = path.substring(0, uint32_t(equals));
    } else {
        entry.childName = defChildName_;
    }
    CAudioProcessDefBase* found = nullptr;
    if (CError* err = findObjectChecked(found, path))
        return CError::add(err, ZEL_HERE);
    entry.definition = found;
    return nullptr;
}

CAudioProcessBase* CModProcessSwitchDef::newProcess() const
{
    return new CModProcessSwitch();
}

// Falls back to the default index for an unlisted value; the result is null when that is not
// listed either, and update() then leaves the switch without children.
const CModProcessSwitchDef::CEntry* CModProcessSwitchDef::choose(int32_t index) const
{
    if (const CEntry* entry = entries_.lookup(index))
        return entry;
    return entries_.lookup(defIndex_);
}

// --- process

CModProcessSwitch::CModProcessSwitch()
{
    setHasOwnConnections(false);
}

CModProcessSwitch::~CModProcessSwitch()
{
    if (bridging_)
        endCrossfade();
    destroyChildren(fadingChildren_, fadingChain_);
    destroyChildren(children_, chain_);
}

CError* CModProcessSwitch::init()
{
    if (CError* err = CAudioProcessBase::init())
        return CError::add(err, ZEL_HERE);
    // Parameter 0 selects the entry and parameter 1 gives the count; update() polls the two change
    // flags and clears them.
    bindParamByIndex(0, {&indexValues_, &indexChanged_});
    bindParamByIndex(1, {&countValues_, &countChanged_});
    return nullptr;
}

// Gives 0 when there are no usable values. A layout with a single group or element is read at
// position 0, whatever this process's own index is.
double CModProcessSwitch::readValue(const CAudioParamStorage* values) const
{
    if (values == nullptr || !values->isLayoutValid() || (values->groupCount() == 0 && values->defaultVectorCount() == 0))
        return 0.0;
    const CAudioParamLayout& layout = values->layout();
    return values->value(layout.singleGroup ? 0 : int32_t(getGroupIndex()),
                         layout.singleElement ? 0 : int32_t(getElementIndex()), 0);
}

void CModProcessSwitch::update()
{
    // Ending a finished fade first lets a waiting change be taken up in this same call.
    if (crossfadeOver_ != 0)
        endCrossfade();
    if (indexChanged_ == 0 && countChanged_ == 0 && !changeWaiting_)
        return;
    indexChanged_ = 0;
    countChanged_ = 0;
    if (isCrossfading()) {
        // Only the fact of a change is remembered. The values are read after the fade, so of
        // several changes in between the latest one counts.
        changeWaiting_ = true;
        return;
    }
    changeWaiting_ = false;
    const int32_t index = roundedValue(readValue(indexValues_));
    const int32_t count = roundedValue(readValue(countValues_));
    // Values that round to the same numbers cause no rebuild, for example an index moving from 2.1
    // to 2.4.
    if (index == currentIndex_ && count == currentCount_)
        return;
    currentIndex_ = index;
    currentCount_ = count;
    const auto* def = dynamic_cast<const CModProcessSwitchDef*>(getDefinition());
    const CModProcessSwitchDef::CEntry* entry = def != nullptr ? def->choose(index) : nullptr;
    // In an allpass bank each element builds the children above it: with count 4, element 1 gets 4
    // - 1 - 1 = 2 children, and element 3 gets none.
    const int32_t n = def != nullptr && def->isAllpassBank() ? count - int32_t(getElementIndex()) - 1 : 1;
    const bool bridged = bridged_ && hasRun_;
    // A fade needs something on both sides: a running old chain and an entry that yields at least
    // one child. Otherwise the old children go before the new ones are built.
    const bool smooth =
        def != nullptr && (def->isSmoothUpdate() || bridged) && entry != nullptr && n >= 1 && !chain_.isEmpty();
    if (smooth) {
        fadingChildren_ = children_;
        fadingChain_ = chain_;
        children_.clear();
        chain_.clear();
    } else {
        destroyChildren(children_, chain_);
    }
    if (entry == nullptr || n < 1)
        return;
    buildChildren(*entry, n);
    wireChildren();
    // Until here the old chain is still wired beside the new one. If the fade cannot start,
    // destroying it turns the change into an immediate switch.
    if (smooth && !(bridged ? startBridgedCrossfade() : startCrossfade(*def)))
        destroyChildren(fadingChildren_, fadingChain_);
}

// Makes the bridges ahead of time, so that a later swap only has to connect them. Bridged fades
// ignore the definition's smooth setting and its length, and apply once a block has run.
void CModProcessSwitch::setBridgedCrossfade()
{
    bridges_.prepare(*this);
    bridged_ = true;
}

// Each chain's output goes through its bridge to the targets; the new chain
// starts empty, so the bridges hold before they fade (CBridgePair::settle).
bool CModProcessSwitch::startBridgedCrossfade()
{
    if (chain_.isEmpty() || fadingChain_.isEmpty())
        return false;
    CAudioProcessBase* oldLast = fadingChain_[fadingChain_.count() - 1];
    CAudioProcessBase* newLast = chain_[chain_.count() - 1];
    bridges_.start(int32_t(CModBridge::EAdapt::kNone), 1, true);
    oldLast->connectOutput(bridges_.oldBridge(), 0, 0);
    newLast->connectOutput(bridges_.newBridge(), 0, 0);
    // The bridges join the outputs before the direct links are removed, so the targets keep a
    // source throughout.
    addOutputChild(bridges_.oldBridge());
    addOutputChild(bridges_.newBridge());
    removeOutputChild(oldLast);
    removeOutputChild(newLast);
    bridging_ = true;
    // No timer is armed here; process() does that when the bridges report the length of their
    // fade.
    crossfadeOver_ = 0;
    return true;
}

// Both chains deliver to the targets, which add them up: the old one fades
// out, the new one in. False when either cannot fade.
bool CModProcessSwitch::startCrossfade(const CModProcessSwitchDef& def)
{
    if (chain_.isEmpty())
        return false;
    const double seconds = def.getCrossfadeSeconds();
    CAudioProcessBase* oldLast = fadingChain_[fadingChain_.count() - 1];
    CAudioProcessBase* newLast = chain_[chain_.count() - 1];
    // Written as a negated comparison so that a not-a-number length is refused as well.
    if (!(seconds > 0.0) || !newLast->beginOutputFade(EOutputFade::kIn, seconds)) {
        return false;
    }
    if (!oldLast->beginOutputFade(EOutputFade::kOut, seconds)) {
        // The new chain has already begun to fade in, so this is undone by a fade of zero length
        // before the hard switch.
        newLast->beginOutputFade(EOutputFade::kIn, 0.0); // at once
        return false;
    }
    crossfadeOver_ = 0;
    armTimedFlag(&crossfadeOver_, seconds);
    return true;
}

// Destroys the old chain and, for a bridged fade, first puts the new chain back directly on the
// targets. The bridge links must go while fadingChain_ still names its last child, since
// destroyChildren() clears that list.
void CModProcessSwitch::endCrossfade()
{
    crossfadeOver_ = 0;
    if (bridging_) {
        bridging_ = false;
        CAudioProcessBase* oldLast = fadingChain_[fadingChain_.count() - 1];
        CAudioProcessBase* newLast = chain_[chain_.count() - 1];
        addOutputChild(newLast);
        removeOutputChild(bridges_.newBridge());
        removeOutputChild(bridges_.oldBridge());
        newLast->disconnectOutput(bridges_.newBridge(), 0, 0);
        oldLast->disconnectOutput(bridges_.oldBridge(), 0, 0);
        bridges_.disconnect();
    }
    destroyChildren(fadingChildren_, fadingChain_);
}

void CModProcessSwitch::buildChildren(const CModProcessSwitchDef::CEntry& entry, int32_t n)
{
    const CString& own = getPath() != nullptr ? *getPath() : CString::empty();
    childName_ = entry.childName.isEmpty() ? own : CString::concat(CString::concat(own, "."), entry.childName);
    // The children of a bank start one above the switch's own element, so element 1 with n = 2
    // creates elements 2 and 3. The cast needs no null check because update() calls this only with
    // an entry taken from that definition.
    const uint32_t first = getElementIndex() + (dynamic_cast<const CModProcessSwitchDef*>(getDefinition())->isAllpassBank() ? 1 : 0);
    for (int32_t k = 0; k < n; ++k) {
        CAudioProcessBase* child = nullptr;
        CError* err = entry.definition->createProcess(child, childName_, getContext(), getGroupIndex(),
                                                      first + uint32_t(k), getPool(), {});
        if (err != nullptr) {
            CError::logAndRelease(CError::add(err, ZEL_HERE, childName_));
            delete child;
            child = nullptr;
        }
        // A failed child is kept as null; wireChildren() leaves it out, so its neighbours are
        // connected to each other.
        children_.add(child);
    }
}

void CModProcessSwitch::wireChildren()
{
    // Data order: the last created child takes the switch's input.
    chain_.clear();
    // For children of elements 2 and 3 the signal runs input, 3, 2, targets. process() follows
    // chain_ in this order, so each child runs after the one that feeds it.
    for (int32_t k = children_.count() - 1; k >= 0; --k)
        if (children_[k] != nullptr)
            chain_.add(children_[k]);
    if (chain_.isEmpty())
        return;
    for (int32_t k = 0; k + 1 < chain_.count(); ++k)
        chain_[k]->connectOutput(chain_[k + 1], 0, 0);
    addOutputChild(chain_[chain_.count() - 1]);
    addPortForward(0, chain_[0], 0);
}

// Undoes wireChildren() link by link and empties the list, which makes a second call harmless.
void CModProcessSwitch::unwireChildren(CChildren& chain)
{
    if (chain.isEmpty())
        return;
    removePortForward(0, chain[0], 0);
    removeOutputChild(chain[chain.count() - 1]);
    for (int32_t k = 0; k + 1 < chain.count(); ++k)
        chain[k]->disconnectOutput(chain[k + 1], 0, 0);
    chain.clear();
}

void CModProcessSwitch::destroyChildren(CChildren& children, CChildren& chain)
{
    unwireChildren(chain);
    // Every child is disconnected before the first is deleted, so that no child is destroyed while
    // a sibling may still be linked to it.
    for (CAudioProcessBase* child : children)
        if (child != nullptr)
            child->disconnect();
    for (int32_t k = children.count() - 1; k >= 0; --k)
        delete children[k];
    children.clear();
}

void CModProcessSwitch::process()
{
    gatherInputs();
    releaseBuffers();
    for (CAudioProcessBase* child : fadingChain_)
        child->process();
    for (CAudioProcessBase* child : chain_)
        child->process();
    hasRun_ = true;
    if (!bridging_)
        return;
    // The bridges run after both chains because they take the chains' output of this block. A
    // negative result means there is no fade to time yet, or none newly begun.
    const double seconds = bridges_.settle(-1);
    if (seconds >= 0.0)
        armTimedFlag(&crossfadeOver_, seconds);
    bridges_.oldBridge()->process();
    bridges_.newBridge()->process();
}

// A reset ends a crossfade: the new chain stays.
void CModProcessSwitch::reset()
{
    CAudioProcessBase::reset();
    if (bridging_)
        endCrossfade();
    // What is left here is a fade without bridges: the old chain goes and the new one is set to
    // full level at once.
    if (isCrossfading()) {
        destroyChildren(fadingChildren_, fadingChain_);
        if (!chain_.isEmpty())
            chain_[chain_.count() - 1]->beginOutputFade(EOutputFade::kIn, 0.0);
    }
    for (CAudioProcessBase* child : chain_)
        child->reset();
}

void CModProcessSwitch::disconnect()
{
    // Ended first, since the bridges are linked to the last child of both chains.
    if (bridging_)
        endCrossfade();
    for (CAudioProcessBase* child : fadingChain_)
        child->disconnect();
    for (CAudioProcessBase* child : chain_)
        child->disconnect();
    CAudioProcessBase::disconnect();
}

} // namespace zel
