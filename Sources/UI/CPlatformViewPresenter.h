#pragma once
// Main thread only (inside the platform's paint of the view).
//
// Shows drawing-context cells in a platform view: the CTilePresenter that
// CLinearBitmapDC::drawToView is handed, passing each cell on to the
// windowing interface's presentCell.

#include "Graphics/CTilePresenter.h"
#include "Platform/PlatformUITypes.h"

namespace zel {

class CPlatformUI;

class CPlatformViewPresenter : public CTilePresenter {
public:
    // `ui` null: the process-wide instance at each present.
    explicit CPlatformViewPresenter(ViewHandle view, CPlatformUI* ui = nullptr) : view_(view), ui_(ui) {}

    void present(const CTilePresentation& tile) override;

private:
    ViewHandle view_;
    CPlatformUI* ui_;
};

} // namespace zel
