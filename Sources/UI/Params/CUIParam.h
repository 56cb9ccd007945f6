#pragma once
// Main thread only (the editor's); values from the audio side reach the
// bridge as events of the interface client on the same thread.
//
// "ui:ui-param": the editor-side proxy through which a control, read-out or
// list reads and changes one value. It is always a child of an object that
// implements CUIParamUpdateHandler, which it tells about its activity and
// every change of its value. Its mode follows from its attributes:
//
//   bridge mode             "bridge": a range of elements of an audio
//                           parameter, through a CParamBridge, in the current
//                           group ("group-selector": a fixed number, or a
//                           group source it follows)
//   shared-attribute mode   "shared-attribute": the value of a user setting
//                           (CSharedAttribute), read back through the live
//                           attribute "shared-attribute-value"
//   simple-attribute mode   "is-simple-attr" alone: the own attribute
//                           "shared-attribute-value"
//
// With "is-simple-attr" normalised values map onto "simple-min-value" ..
// "simple-max-value", and written values keep four decimals. A parameter
// with neither a bridge, nor a shared attribute, nor "is-simple-attr" is
// never active.
//
// Element arguments are relative to "element" (the element offset); a
// negative group argument means the current group. Queries and writes run
// the activity check first and do nothing, or read zeros, while inactive; a
// bridge parameter turns active by itself once its bridge has the
// parameter's description. Writes return nothing: their errors go to the
// debug log.
//
// One gesture is one undo step: `beginEdit` at the press records the start,
// the first write opens the bridge's undo action, the outermost `endEdit`
// submits it (or, with cancel, leaves it for the bridge's next action to
// remove). Brackets nest; a bracket with no write sends nothing.
//
// Events raised: "ui-param-ready" at the end of `initChilds`;
// "value-changed" after a simple-attribute write. Handled: "group-change"
// ("index") from the group source, "param-change" from the bridge.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParamValue.h"
#include "UI/Views/CLiveToken.h"

#include <cstdint>

namespace zel {

class CBuffer;
class CSharedAttribute;
class CUIParamUpdateHandler;

class CUIParam : public CObject {
public:
    static constexpr char kTag[] = "ui:ui-param";
    static constexpr char kReadyEvent[] = "ui-param-ready";
    static constexpr char kValueChangedEvent[] = "value-changed";
    static constexpr char kValueAttr[] = "shared-attribute-value";
    // A group argument: the current group.
    static constexpr int32_t kCurrentGroup = -1;
    using CGroupList = CParamBridge::CGroupList;

    CUIParam();
    ~CUIParam() override;

    // Reads the attributes, finds the handler (the parent), the shared
    // attribute or the bridge and the group source, registers with the
    // handler and tells it the activity.
    CError* init() override;
    // Follows the bridge's "param-change", tells the handler that everything
    // changed, raises "ui-param-ready".
    CError* initChilds() override;
    // Leaves the handler's registrations.
    void uninit() override;

    // --- virtual operations after those of CObject, in this order
    virtual CError* attrBridge(CAttrValue& value);
    virtual CError* attrElement(CAttrValue& value);
    virtual CError* attrSharedAttributeValue(CAttrValue& value);
    virtual CError* onGroupChange(CAttrMap& args);
    virtual CError* onParamChange(CAttrMap& args);

    // --- queries
    bool isActive();
    // Inline for the common case, an active bridge parameter: every control
    // reads its value through it.
    CUIParamValue getValue(int32_t element = 0, int32_t group = kCurrentGroup)
    {
        CUIParamValue value;
        if (active_ && !simple_ && bridge_ != nullptr && elementOffset_ >= 0 && bridge_->hasDescription())
            bridge_->getValues(groupOf(group), elementOffset_ + element, value);
        else
            value = readValue(element, group);
        return value;
    }
    CUIParamValue getNormValue(int32_t element = 0, int32_t group = kCurrentGroup);
    CString getValueText(int32_t element = 0, int32_t mode = 0, int32_t group = kCurrentGroup, int32_t component = 0);
    int32_t getElementCount(int32_t group = kCurrentGroup);
    int32_t getComponentCount();
    double getMinValue(int32_t component = 0);
    double getMaxValue(int32_t component = 0);
    // No activity check for the defaults.
    double getDefaultValue(int32_t element = 0, int32_t component = 0);
    double getNormDefaultValue(int32_t element = 0, int32_t component = 0);
    CString getDefaultValueText(int32_t element = 0, int32_t component = 0, int32_t mode = 0);
    // The raw item of an element of the current group, or null.
    const CBuffer* getElementData(int32_t element = 0, int32_t component = 0);
    double displayToPlain(int32_t component, double display);
    double normToDisplay(int32_t component, double norm);
    // The normalised form of a display value (0.0 without a bridge).
    double displayToNorm(int32_t component, double display);

    // --- writes (each completes a pending edit start first)
    void setValue(int32_t element, int32_t group, const CUIParamValue& plain);
    void setNormValue(int32_t element, int32_t group, const CUIParamValue& norm);
    void setValues(int32_t element, int32_t count, const CUIParamValue* norms, bool isReplacing,
                   int32_t group = kCurrentGroup);
    void setValueText(int32_t element, const CString& text, int32_t component = 0);
    void setKindTwoValue(int32_t element, int32_t component, const CBuffer& bytes);
    // The modes without a bridge: x (normalised when simple) as text with
    // four decimals. A value that is not a finite number writes nothing.
    CError* setSimpleAttrValue(double x);
    // Shared-attribute mode: the setting's new value; simple-attribute mode:
    // the own attribute, then "value-changed".
    CError* setValueString(const CString& text);
    void resetToDefault(int32_t element, bool doCreateUndo, bool useFirstElement, int32_t group = kCurrentGroup,
                        uint32_t undoId = CParamBridge::kNoId);
    // One undo step copying every element of another group into the
    // current one, or of the current group into another.
    void copyValuesFromGroup(int32_t sourceGroup);
    void copyValuesToGroup(int32_t targetGroup);

    // --- edit bracket
    void beginEdit(bool mergeable, int32_t mergeId, const CGroupList* groups, bool usesAttachedAction);
    void flushEditStart();
    void endEdit(bool cancel);

    // --- read access
    CParamBridge* getBridge() const { return bridge_; }
    int32_t getElementOffset() const { return elementOffset_; }
    // Moves the first element the parameter addresses; the handler hears of
    // it once the parameter is initialised.
    CError* setElementOffset(int32_t offset);
    int32_t getCurrentGroup() const { return currentGroup_; }
    // The group source "group-selector" names, when it names one.
    CObject* getGroupSource() const { return groupSource_; }
    CUIParamUpdateHandler* getHandler() const { return handler_; }
    // For holders that outlive the parameter (a controller bound by path):
    // tells them whether it still exists.
    CLiveToken::Ref liveRef() { return liveToken_.ref(); }
    uint32_t getEditDepth() const { return editDepth_; }
    bool isEditStartPending() const { return editStartPending_; }
    const CString& getValueString() const { return valueText_; }

    static CObject* create() { return new CUIParam(); }
    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_ATTR(info, CUIParam, "bridge", attrBridge);
        ZEL_BIND_ATTR(info, CUIParam, "element", attrElement);
        ZEL_BIND_ATTR(info, CUIParam, kValueAttr, attrSharedAttributeValue);
        ZEL_BIND_EVENT_ARGS(info, CUIParam, "group-change", onGroupChange);
        ZEL_BIND_EVENT_ARGS(info, CUIParam, CParamBridge::kParamChangeEvent, onParamChange);
    }

private:
    // `getValue` after the activity check.
    CUIParamValue readValue(int32_t element, int32_t group);
    // The group an argument stands for.
    int32_t groupOf(int32_t group) const { return group < 0 ? currentGroup_ : group; }
    // "group-selector": a fixed group, or a group source to follow.
    void followGroupSelector();
    // The handler told the activity; its error logged.
    void reportActivity();
    // The same, its error passed on.
    CError* tellActivity();
    // The value text as a number (0.0 when it is none).
    double valueNumber() const;
    // `normalise` of a value in the simple range.
    double simpleNorm(double value) const;
    void clearEditState();
    CError* notifyHandler(int32_t elementOffset, int32_t elementCount);
    // Reads every element of `source` and writes them to `target` under one
    // undo action of `target`.
    void copyGroup(int32_t source, int32_t target);

    // Fields in record order.
    CParamBridge* bridge_ = nullptr; // not owned
    int32_t elementOffset_ = 0;
    int32_t currentGroup_ = 0;
    CObject* groupSource_ = nullptr; // not owned
    bool active_ = false;
    bool editChanged_ = false;
    bool simple_ = false;
    bool updateOnAnyGroup_ = false;
    bool editStartPending_ = false;
    bool editMergeable_ = false;
    bool editUsesAttachedAction_ = false;
    int32_t editMergeId_ = CParamBridge::kNoMergeId;
    CGroupList editGroups_;
    CUIParamUpdateHandler* handler_ = nullptr; // not owned: the parent
    CLiveToken liveToken_;
    CSharedAttribute* sharedAttribute_ = nullptr; // not owned
    CString valueText_;
    double simpleMin_ = 0.0;
    double simpleMax_ = 1.0;
    uint32_t editDepth_ = 0;
};

} // namespace zel
