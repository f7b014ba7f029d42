#pragma once
// What the DAD2210AD and ZIR4300IV classes share (the DIZ094EZ Aze shares the grid): a window whose start lies on a
// grid of 6 columns at bin 3 and 4 otherwise (rows even), centred by SetResolution, which then programs the window, the
// clock, the bandwidth and the exposure in that order; and a clock that is only a figure of the timing formulas (no
// register holds it). The storing of an aligned start is shared with other models' own grids.

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// A start on the grid of these sensors at `bin`: negative values 0, x down to a multiple of 6
// at bin 3 (else 4), y down to even.
inline void Align_To_Start_Grid(int bin, int& x, int& y) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  x -= x % (bin == 3 ? 6 : 4);
  y -= y % 2;
}

// Stores the aligned start (`x`, `y`) of `camera`'s window, each pulled back where the window
// (the binned size in sensor pixels) would pass the sensor's edge.
template <typename Camera>
void Store_Window_Start(Camera& camera, int x, int y) {
  const int rows = camera.iBin * camera.iRoiHeight, cols = camera.iBin * camera.iRoiWidth;
  // Compared without the sum, which a start near the int range would overflow.
  camera.iStartY = y > camera.iMaxHeight - rows ? camera.iMaxHeight - rows : y;
  camera.iStartX = x > camera.iMaxWidth - cols ? camera.iMaxWidth - cols : x;
}

}  // namespace Ktr

template <typename Base>
class CCameraGridWindow : public CCameraModelFrame<Base> {
 public:
  bool SetResolution(int width, int height, int bin, int image_type) override {
    if (!this->ResolutionAllowed(width, height, bin, image_type)) return false;
    const bool wide = image_type == 3 || image_type == 4;
    this->RestartingWhenResized(this->ReadoutBytes(width, height, bin, wide), [&] {
      this->iRoiHeight = height;
      this->iRoiWidth = width;
      this->SetOutput16Bits(wide);
      this->iBin = bin;
      this->iOutputMode = image_type;
      this->SetStartPos((this->iMaxWidth - width * bin) / 2, (this->iMaxHeight - height * bin) / 2);
      this->Cam_SetResolution();
      this->InitCMOSClk();
      this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
      this->SetExp(this->lExpTimeUs, this->bAutoExp);
    });
    return true;
  }

  // Stores the figure while the camera is open.
  bool SetCMOSClk(int clock) override {
    if (!this->IsOpened()) return false;
    this->iFclk = clock;
    return true;
  }

 protected:
  explicit CCameraGridWindow(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {}

  // The sensor rows and columns the window reads: the bin is all software.
  int Rows() const { return this->iRoiHeight * this->iBin; }
  int Columns() const { return this->iRoiWidth * this->iBin; }

  void AlignToGrid(int& x, int& y) const { Ktr::Align_To_Start_Grid(this->iBin, x, y); }
  // Stores an aligned start, pulled back where the window would pass the sensor's edge, and
  // logs it.
  void StoreStart(int x, int y) {
    Ktr::Store_Window_Start(*this, x, y);
    DbgPrint("SetStartPos", "startPos: (%d, %d)\n", this->iStartX, this->iStartY);
  }
};
