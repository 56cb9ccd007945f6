#pragma once
// Main thread only.
//
// "ui:level-meter-simple": the editor's level meter. Two columns of lamps
// (left and right channel), one row per threshold of "thresholds" (top to
// bottom, ';'-separated), and a caption from "label-tag" per row between the
// columns. A lamp glows by how far its column's level lies between its
// threshold and the one above; above half brightness it gets a halo. The top
// row is the overload lamp "OL", lit by the peak. With "is-gain-reduction"
// the thresholds count down from the top lamp, which is always lit.
//
// The image set holds the ranges "Back", "Lamp" and "Halo"; per lamp the
// layers are the back, then (brightness b < 0.5) the lamp at 2b, or
// (b >= 0.5) the halo at 2b - 1 and the lamp at 1. Colour slots: 0 "/Action"
// (backs), 1 "PeakRed", 3 "Zone1", 5 "Zone2" (lamps); each halo colour is the
// lamp colour mixed half-way with (255, 240, 0).
//
//   <ui:level-meter-simple thresholds="0;-6;-12;-24;-48;-96" label-width="16"
//       lamp-distance-y="0.87" label-tag="ui:level-meter-simple-label" ...>
//     <ui:level-meter-listener viz-name="plugin.modMain.modMeterOut" .../>
//   </ui:level-meter-simple>

#include "Graphics/CColor.h"
#include "UI/Controls/CLevelMeterBase.h"

#include <cstdint>
#include <vector>

namespace zel {

class CLevelMeterSimple : public CLevelMeterBase {
public:
    static constexpr char kTag[] = "ui:level-meter-simple";
    static constexpr int32_t kColumns = 2;
    static constexpr double kFloorDb = -300.0;

    // One queued image of a lamp at its position in window pixels.
    struct CLampLayer {
        int32_t x = 0;
        int32_t y = 0;
        CLayerList list;
    };

    CLevelMeterSimple();
    ~CLevelMeterSimple() override;

    static CObject* create() { return new CLevelMeterSimple(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        bindMeterEntries(info);
    }

    // Thresholds, row captions, colour slots and row zones.
    CError* init() override;
    CError* initChilds() override;
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    // The geometry: lamp origin and steps, compact size, caption rows.
    CError* measureContent() override;
    bool prepareLayers(CTileContext& tile) override;
    void draw(CTileContext& tile) override;
    // Columns 0 and 1 follow channels 0 and 1 of the listener; the view
    // repaints only when a shown value moved.
    void onChannelLevelsChanged(int32_t listener, int32_t channel, double time) override;

    // Brightness 0..1 of the lamp of column `column` in row `row`.
    double brightness(int32_t column, int32_t row) const;
    // Every lamp's brightness, column by column: the meter's picture.
    void takePicture(std::vector<double>& lamps) const;
    // The halo colour of lamp slot 1, 3 or 5, rebuilt when its lamp colour
    // changed.
    const CColor* haloColor(int32_t lampSlot);
    // Halo fractions of a lamp colour's full shade.
    static void haloFractions(const CColor* lamp, double fractions[3]);

    const std::vector<double>& getThresholds() const { return thresholds_; }
    const std::vector<CView*>& getLabels() const { return labels_; }
    int32_t getLampSlot(int32_t row) const { return lampSlot_[size_t(row)]; }
    int32_t getHaloSlot(int32_t row) const { return haloSlot_[size_t(row)]; }
    double getShownLevel(int32_t column) const { return shownLevel_[column]; }
    double getShownPeak(int32_t column) const { return shownPeak_[column]; }
    const std::vector<CLampLayer>& getLampLayers() const { return lampLayers_; }
    int32_t getLampLayerCount() const { return lampLayerCount_; }

private:
    CError* makeLabels();
    void fillZones();
    void addLayer(int32_t image, const CColor* color, double opacity, int32_t x, int32_t y);

    bool gainReduction_ = false;
    std::vector<double> thresholds_;
    // The pictures before and after a level change (kept for their room).
    std::vector<double> pictureBefore_, pictureAfter_;
    std::vector<int32_t> lampSlot_;
    std::vector<int32_t> haloSlot_;
    // Not owning: the captions are children of the view.
    std::vector<CView*> labels_;
    double shownLevel_[kColumns] = {kFloorDb, kFloorDb};
    double shownPeak_[kColumns] = {kFloorDb, kFloorDb};
    double originX_ = 0.0;
    double originY_ = 0.0;
    double stepX_ = 0.0;
    double stepY_ = 0.0;
    // Halos of the lamp slots 1, 3 and 5 and the fractions they were built
    // from.
    CColor halo_[3];
    double haloBuiltFrom_[3][3] = {};
    // Reused between passes; the first lampLayerCount_ are this pass's.
    std::vector<CLampLayer> lampLayers_;
    int32_t lampLayerCount_ = 0;
};

} // namespace zel
