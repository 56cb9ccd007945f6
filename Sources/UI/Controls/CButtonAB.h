#pragma once
// Main thread only.
//
// The A/B button (tag "ui:button-ab"): a button that keeps the side of the
// plug-in's comparison (A or B), mirrors it into its UI parameter
// ".ui-param-ab-state" (0 for A, 1 for B) and, on each click, swaps the side
// and runs "on-ab" on the plug-in control "ui.plugin-control". It shows the
// side by the view state "b-state" on itself and on the companion copy
// button ("copy-button-path", a plain button that may appear later), and by
// the colours of its two letter captions ".labels.a" and ".labels.b": the
// active letter takes "Selection", the other "ButtonAB". While held both
// letters shift one unit right and down.
//
// A missing A/B parameter never disables the button (a click then only
// skips the write); a present but inactive one does.

#include "Core/CTarget.h"
#include "UI/Controls/CButton.h"

#include <cstdint>

namespace zel {

class CPluginControl;
class CView;

class CButtonAB : public CButton {
public:
    static constexpr char kTag[] = "ui:button-ab";
    static constexpr char kAbParamPath[] = ".ui-param-ab-state";
    static constexpr char kCopyButtonReadyEvent[] = "copy-button-ready";
    static constexpr char kCopyButtonPathAttr[] = "copy-button-path";
    static constexpr char kPluginControlPath[] = "ui.plugin-control";
    static constexpr char kBState[] = "b-state";
    static constexpr char kActiveColor[] = "Selection";
    static constexpr char kInactiveColor[] = "ButtonAB";
    static constexpr char kPushedBorder[] = "LT1 BR-1";

    CButtonAB();
    ~CButtonAB() override;

    static CObject* create() { return new CButtonAB(); }
    static void bindClass(CClassInfo& info)
    {
        CButton::bindClass(info);
        ZEL_BIND_EVENT(info, CButtonAB, kCopyButtonReadyEvent, onCopyButtonReady);
    }

    // The button's init, the A/B parameter's registration, the copy button
    // and the plug-in control.
    CError* init() override;
    // The button's, then the letters; shows the side.
    CError* initChilds() override;
    // Swaps the side (writing the parameter, running "on-ab"), then the
    // button's own release.
    CError* onMouseRelease(CAttrMap& args) override;
    // The button's, then follows the A/B parameter (display only).
    CError* updateActiveState(const CUIParamUpdate& update) override;
    // Shifts both letters while held.
    CError* onPushedChanged(bool pushed) override;
    // An A/B parameter that turns inactive disables the button.
    CError* onUIParamActivityChanged(bool active) override;

    // --- virtual operations after those of CButton
    // Shows the side again, for a copy button that appeared later.
    virtual CError* onCopyButtonReady();

    // Stores the side; with `notify` a change writes the parameter and runs
    // "on-ab". The side is then shown, also when "on-ab" failed (its error
    // is returned after), so the look always matches the stored side.
    CError* setABState(bool isA, bool notify);

    // --- read access
    bool isA() const { return isA_; }
    int32_t getAbParamId() const { return abParamId_; }
    CButton* getCopyButton() { return copyButton_.resolve(); }

private:
    CError* showSide();
    // Disabled while the A/B parameter is there but inactive; an absent one
    // changes nothing.
    CError* followAbActivity();

    CTarget<CButton*> copyButton_;
    bool isA_ = true;
    CView* labels_ = nullptr;
    CView* labelA_ = nullptr;
    CView* labelB_ = nullptr;
    CPluginControl* pluginControl_ = nullptr;
    int32_t abParamId_ = -1;
};

} // namespace zel
