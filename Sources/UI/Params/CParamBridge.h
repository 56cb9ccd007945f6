#pragma once
// Main thread only: the interface client delivers the audio side's messages
// on it too.
//
// "ui:param-bridge": the editor's copy of one audio parameter. It listens to
// the parameter named by "param" through the interface client named by
// "interface-client", keeps its description and its values per group in a
// storage like the audio side's, turns edits into "change-param" messages
// inside undo actions with generated titles, sends resets, and raises
// kParamChangeEvent ("group", "element-offset", "element-count",
// "is-replacing") whenever its values change, by a local edit or by an
// update from the audio side. Every UI parameter in bridge mode reads and
// writes through a bridge; several may share one.
//
//   bridge->beginUndo(group, false, CParamBridge::kNoMergeId, nullptr, false); // "Gain change (G1)"
//   bridge->setNormValue(group, 0, CUIParamValue::of(0.75));  // sent, applied, "param-change"
//   bridge->finishUndo();                                      // "submit-undo-data"
//
// Groups: for a single-group parameter every group argument means group 0
// (only `resetValues` keeps kAllGroups). Elements a group does not hold read
// as the parameter's defaults (element e's, or element 0's when the defaults
// are fewer). A value record carries at most four components: reads copy at
// most four, and a write leaves the components beyond the fourth at their
// current values.
//
// The group queries and writes are for a bridge that has its description
// (`hasDescription`); without it they do nothing and read zeros. Every write
// is applied locally at once (the editor shows it before the audio side
// answers) and the client's queued messages are run right after the send.

#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceParamListener.h"
#include "UI/Params/CUIParamValue.h"

#include <cstdint>

namespace zel {

class CAudioParamConverter;
class CBuffer;
class CParamMessageReader;
struct CAudioParamChange;

class CParamBridge : public CObject, public CParamInterfaceParamListener {
public:
    static constexpr char kTag[] = "ui:param-bridge";
    static constexpr char kParamChangeEvent[] = "param-change";
    static constexpr char kResetEvent[] = "reset";
    // No listen, no undo data.
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;
    // Not mergeable with a particular entry.
    static constexpr int32_t kNoMergeId = -1;
    // `resetValues`: every group.
    static constexpr int32_t kAllGroups = -1;
    // The groups an undo action names; empty: the group it is opened for.
    using CGroupList = CArray<int32_t, 16>;

    CParamBridge();
    // The description, the storage and the client reference.
    ~CParamBridge() override;

    // The object's init, then the reference to "interface-client".
    CError* init() override;
    // Unlistens and removes an undo action still held, then the object's
    // uninit.
    void uninit() override;

    // --- virtual operations after those of CObject, in this order
    // "param": stops listening to the old parameter (its description and
    // values dropped), then listens to the new one when not empty.
    virtual CError* attrParam(CAttrValue& value);
    // "reset": "group" (0), "element" (0), "undo-id" (-1), "do-create-undo",
    // "use-first-element", passed to `resetValues`.
    virtual CError* onReset(CAttrMap& args);
    // [u32 has-description][description]: none drops description and
    // values; a new description whose layout differs from the values'
    // drops the values first.
    virtual CError* onParamInfo(CParamMessageReader& reader);
    // A record of the description's layout is applied and announced; others
    // are ignored.
    virtual void onParamValues(const CAudioParamChange& change);

    CError* paramInfoReceived(CParamMessageReader& reader) override { return onParamInfo(reader); }
    void paramChangeReceived(const CAudioParamChange& change) override { onParamValues(change); }

    // --- queries (local; nothing is sent)
    bool hasDescription() const { return description_ != nullptr; }
    const CAudioParamInfo* getDescription() const { return description_; }
    const CAudioParamStorage& getStorage() const { return storage_; }
    bool isSingleGroup() const { return description_ != nullptr && description_->singleGroup; }
    // The component count per element (0 without a description).
    int32_t getElementSize() const { return description_ != nullptr ? description_->elementSize : 0; }
    int32_t getElementCount(int32_t group) const;
    // Copies the element's values (at most four components) into `out`,
    // zeroing the rest; the element size. Inline: every control reads its
    // value through it.
    int32_t getValues(int32_t group, int32_t element, CUIParamValue& out) const
    {
        if (description_ == nullptr) {
            out = CUIParamValue();
            return 0;
        }
        out = recordOf(mapGroup(group), element);
        return description_->elementSize;
    }
    // The same, each component plain-to-normalised by its converter.
    int32_t getNormValues(int32_t group, int32_t element, CUIParamValue& out) const;
    // The default of that element and component (0.0 without a description)
    // and its normalised form (0.5 without).
    double getDefaultValue(int32_t element, int32_t component) const;
    double getNormDefaultValue(int32_t element, int32_t component) const;
    // The converter's text of the component (string parameters: the item's
    // text); empty for a component beyond the element size.
    CString getValueText(int32_t group, int32_t element, int32_t component, int32_t mode) const;
    // The raw item the component refers to; an empty buffer otherwise.
    const CBuffer& getElementData(int32_t group, int32_t element, int32_t component) const;
    // Converter shortcuts on one component; 0.0 or empty without a
    // description. A mode below 1 is passed as the normal form.
    double fromNorm(int32_t component, double norm) const;
    double toNorm(int32_t component, double plain) const;
    double normToDisplay(int32_t component, double norm) const;
    double displayToPlain(int32_t component, double display) const;
    // Clamped; `ok` (optional) tells whether the text was accepted.
    double textToValue(int32_t component, const CString& text, bool* ok = nullptr) const;
    CString valueToText(int32_t component, int32_t mode, double plain) const;
    CString normToText(int32_t component, int32_t mode, double norm) const;

    // --- writes: each sends one "change-param" and applies it locally
    void setValue(int32_t group, int32_t element, const CUIParamValue& plain);
    // Each component clamped to 0..1, then normalised-to-plain.
    void setNormValue(int32_t group, int32_t element, const CUIParamValue& norm);
    // `count` elements from normalised records.
    void setValues(int32_t group, int32_t element, int32_t count, const CUIParamValue* norms, bool isReplacing);
    // Float: the converter's clamped value (a text it refuses changes
    // nothing); string: a new item; raw: nothing.
    void setValueText(int32_t group, int32_t element, int32_t component, const CString& text);
    // Raw parameters: a new item holding a copy of the bytes.
    void setKindTwoValue(int32_t group, int32_t element, int32_t component, const CBuffer& bytes);
    // Multi-group parameters: the whole source group sent as the target
    // group's new layout under `undoId`; nothing is applied locally.
    void sendElementChange(int32_t sourceGroup, int32_t targetGroup, uint32_t undoId);
    // Group kAllGroups: every group. With an undo id: a "reset-param" under
    // it. Without: with `doCreateUndo` under the held action, or else under
    // a new one that is submitted at once; without `doCreateUndo` outside
    // any undo.
    void resetValues(int32_t group, int32_t element, uint32_t undoId, bool doCreateUndo, bool useFirstElement);

    // --- undo actions
    // Opens the bridge's own action titled "<visual name> change" (with the
    // group names for a multi-group parameter), removing one never
    // submitted. With `usesAttachedAction` only the changed flag is cleared:
    // the changes go under a change set's undo data.
    void beginUndo(int32_t group, bool mergeable, int32_t mergeId, const CGroupList* groups, bool usesAttachedAction);
    // Submits the held action with the empty title.
    void finishUndo();
    // A change set's undo data attached (the own action removed), or, with
    // kNoId, forgotten without removing it. Nothing without a description.
    void setUndoId(uint32_t undoId);
    uint32_t getUndoId() const { return undoId_; }
    // A change or reset was sent since the action was opened or attached.
    bool isChangedInAction() const { return changedInAction_; }
    uint32_t getListenId() const { return listenId_; }

    // The interface client, or null (logged).
    CAudioInterfaceClient* getClient() { return client_.get(); }

    static CObject* create() { return new CParamBridge(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CParamBridge, "param", attrParam);
        ZEL_BIND_EVENT_ARGS(info, CParamBridge, kResetEvent, onReset);
    }

private:
    // The group a group argument stands for.
    int32_t mapGroup(int32_t group) const { return isSingleGroup() ? 0 : group; }
    // The element's first four components (of a mapped group); with a
    // description only.
    CUIParamValue recordOf(int32_t group, int32_t element) const
    {
        CUIParamValue out;
        const double* values = elementValues(group, element);
        const int32_t n = description_->elementSize < CUIParamValue::kComponents ? description_->elementSize
                                                                                 : CUIParamValue::kComponents;
        for (int32_t k = 0; k < n; ++k)
            out.v[k] = values[k];
        return out;
    }
    // The component's converter, or null.
    const CAudioParamConverter* converterOf(int32_t component) const;
    // The element's stored values, or its defaults; never null.
    const double* elementValues(int32_t group, int32_t element) const { return storage_.element(group, element); }
    // The core of every write: `count` elements from `element` on (gap
    // elements before them at their defaults), clamped, sent under the undo
    // id, applied locally, then the client's queue run.
    void changeElements(int32_t group, int32_t element, int32_t count, const double* values, bool isReplacing);
    // Whether a write of float values leaves every element it names as held.
    bool writesHeldValues(int32_t group, int32_t element, int32_t count, const double* values) const;
    // One element of plain records into `out` (element size doubles): the
    // record's first four components, the element's current values beyond.
    void fillElement(int32_t group, int32_t element, const CUIParamValue& plain, double* out) const;
    // "<visual name> <action>" with " (<names>)" for a multi-group parameter.
    CString undoTitle(const char* action, int32_t group, const CGroupList* groups);
    // The description and values dropped.
    void dropDescription();
    void runQueuedMessages();

    uint32_t listenId_ = kNoId;
    bool changedInAction_ = false;
    CAudioParamInfo* description_ = nullptr; // owned
    CAudioParamStorage storage_;
    uint32_t undoId_ = kNoId;
    CTarget<CAudioInterfaceClient*> client_;
};

} // namespace zel
