#pragma once
// Main thread only.
//
// "ui:knob-labels": the ring of value labels around a knob. A picture (the
// labels' background, drawn unless "use-small-circles") that overlays its
// parent, the knob, and owns one caption per item of its value list
// ".scale". The captions come from the run-time template "label-tag" and
// sit on a circle of "label-radius" (unscaled pixels) around the point
// ("center-x", "center-y") of the parent, given as fractions of the
// parent's width and height: the first item at the lower left, the
// following ones clockwise over the top, the last one at the lower right
// (0.7 of a turn). With "use-small-circles" only every third item (0, 3,
// 6, ...) gets a caption.
//
// Captions are made, released (through the parent's event bridge) and
// given their texts only when the list raises "values-changed"; their
// positions follow every area update too.
//
//   <ui:knob-labels image-set="shared::is.knoblabels" image-set-range="LabelBG"
//       label-radius="38.5" label-tag="ui:knob-labels-label" use-small-circles="false">
//     <ui:value-list name="scale" mode="audio-min-max" format="%1.0f" value-count="7"/>
//   </ui:knob-labels>

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/Controls/CPicture.h"

namespace zel {

class CCaption;
class CValueList;

class CKnobLabels : public CPicture {
public:
    static constexpr char kTag[] = "ui:knob-labels";
    static constexpr char kScaleValuesChangeEvent[] = "scale-values-change";
    static constexpr char kScaleListPath[] = ".scale";
    static constexpr char kLabelName[] = "label";
    // Share of a turn the labels cover, and where the first one sits (as a
    // share of a turn from straight below the centre, clockwise).
    static constexpr double kArcTurns = 0.7;
    static constexpr double kArcStartTurns = 0.15;

    CKnobLabels() = default;
    ~CKnobLabels() override;

    static CObject* create() { return new CKnobLabels(); }
    static void bindClass(CClassInfo& info)
    {
        CPicture::bindClass(info);
        ZEL_BIND_EVENT(info, CKnobLabels, kScaleValuesChangeEvent, onScaleValuesChange);
    }

    // The picture's init; the parent's centre, the radius, the small
    // circles.
    CError* init() override;
    // Follows the list's "values-changed", then builds the labels.
    CError* initChilds() override;
    // The picture's area update, then the labels placed anew.
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    // The picture, unless "use-small-circles".
    void draw(CTileContext& tile) override;

    // --- virtual operations after those of CPicture
    // "scale-values-change": the texts are rebuilt, the labels placed.
    virtual CError* onScaleValuesChange();

    // Brings the captions to the list's items (when the texts are dirty) and
    // places them.
    CError* updateLabels();

    // --- state for tests
    // One entry per list item; null where "use-small-circles" leaves a gap.
    const CArray<CCaption*, 8>& getLabels() const { return labels_; }
    bool isUseSmallCircles() const { return useSmallCircles_; }

    // v snapped to 1/128, then rounded to a whole number (halves away from
    // zero both times).
    static double snapRound(double v);
    // The circle's centre relative to the labels view: the fraction (fx,
    // fy) of the parent's rectangle, both rectangles in window pixels.
    static CViewPoint circleCentre(const CViewRect& parent, const CViewRect& labels, double fx, double fy);
    // Where on the arc entry i of m sits, 0 (lower left) .. 1 (lower right);
    // 0.5 when the list has a single item.
    static double arcPosition(int32_t i, int32_t m, int32_t itemCount);
    // The top left of a w x h caption centred on the circle of `radius`
    // (pixels) around `centre` at arc position t.
    static CViewPoint labelTopLeft(const CViewPoint& centre, double radius, double t, double w, double h);

private:
    // Creates or releases captions until there is one entry per item, then
    // sets their titles.
    CError* syncLabels(CValueList& list);
    void placeLabels(int32_t itemCount);

    bool dirty_ = false;
    double centreX_ = 0.0;
    double centreY_ = 0.0;
    // Not owning: the captions are children of this view.
    CArray<CCaption*, 8> labels_;
    double labelRadius_ = 0.0;
    CTarget<CValueList*> scaleList_;
    bool useSmallCircles_ = false;
};

} // namespace zel
