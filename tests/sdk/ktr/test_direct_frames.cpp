// A frame that goes out as received may be copied from the ring buffer straight into the
// caller's buffer, unpacked and flipped in the same pass: it must come out byte for byte as
// the ordinary way gives it (into pImgBuf with the corrections, then FlipCopy), for every flip,
// 8- and 16-bit frames, packed or not (and mapped through the gamma table as they unpack), with
// and without the marker words mended; and whenever a correction still has to work on the
// frame, the ordinary way is taken.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Ktr_Model_Test.h"

namespace {

struct Flips {
  bool column, row;
};
constexpr Flips kFlips[] = {{false, false}, {true, false}, {false, true}, {true, true}};

class Ktr_Direct_Frame_Test : public Ktr_Model_Test {
 protected:
  void setup(int width, int height, bool wide) {
    open_model({.width = width, .height = height});
    model->iRoiWidth = width;
    model->iRoiHeight = height;
    model->b16BitOutput = wide;
    model->iADCBitDepth = 12;
    width_ = width;
    height_ = height;
    bytes_ = width * height * (wide ? 2 : 1);
    received_.resize(static_cast<size_t>(bytes_));
    std::mt19937 rng(static_cast<unsigned>(width * 7 + height));
    for (auto& b : received_) b = static_cast<uint8_t>(rng());
  }

  void offer() {
    std::fill_n(model->pImgBuf.get(), static_cast<size_t>(bytes_), uint8_t{0x5A});
    ASSERT_EQ(model->pCirBuff->InsertBuff(received_.data(), bytes_, 0, 0, 0, 0, 0, 0), 0);
  }

  // The ordinary way: the frame in pImgBuf, then flipped into a buffer of its own.
  std::vector<uint8_t> ordinary(const CCameraBase::Frame_Receipt& receipt, Flips f, int length) {
    offer();
    EXPECT_TRUE(model->ReceiveFrame(length, 1000, receipt));
    std::vector<uint8_t> out(static_cast<size_t>(bytes_));
    model->imgProc.FlipCopy(model->pImgBuf.get(), out.data(), width_, height_, model->b16BitOutput, f.column, f.row);
    return out;
  }

  // ReceiveFrame offered the caller's buffer; `taken` tells which way it went.
  std::vector<uint8_t> direct(const CCameraBase::Frame_Receipt& receipt, Flips f, int length, bool* taken,
                              int width = 0) {
    offer();
    std::vector<uint8_t> out(static_cast<size_t>(bytes_), 0xA5);
    CCameraBase::Direct_Output d;
    d.pBuffer = out.data();
    d.iWidth = width ? width : width_;
    d.iHeight = height_;
    d.bColumnFlip = f.column;
    d.bRowFlip = f.row;
    EXPECT_TRUE(model->ReceiveFrame(length, 1000, receipt, &d));
    *taken = d.bTaken;
    return out;
  }

  std::vector<uint8_t> image() const { return {model->pImgBuf.get(), model->pImgBuf.get() + bytes_}; }

  int width_ = 0, height_ = 0, bytes_ = 0;
  std::vector<uint8_t> received_;
};

TEST_F(Ktr_Direct_Frame_Test, AFrameCopiedStraightToTheCallerIsTheFrameTheOrdinaryWayGives) {
  struct Case {
    const char* name;
    int width, height;
    bool wide, unpack;
    int marker_rows;  // 0: no marker words mended
    int head_bytes;
    bool tail;
    int gamma = 50;  // not 50: the gamma table mapped as the packed samples are unpacked
  };
  const Case cases[] = {
      {"8-bit, no markers", 64, 48, false, false, 0, 4, true},
      {"8-bit, markers from the next row", 333, 250, false, false, 1, 4, true},
      {"8-bit, eight head bytes two rows on, no tail", 1000, 300, false, false, 2, 8, false},
      {"16-bit, no markers", 130, 40, true, false, 0, 4, true},
      {"16-bit packed, several bands", 700, 200, true, true, 1, 4, true},
      {"16-bit packed, odd width, two rows", 333, 251, true, true, 2, 8, true},
      {"16-bit, markers, no tail", 800, 170, true, false, 2, 4, false},
      {"16-bit packed with gamma, several bands", 700, 200, true, true, 1, 4, true, 65},
      {"16-bit packed with gamma, odd width, eight head bytes", 333, 251, true, true, 2, 8, true, 20},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    setup(t.width, t.height, t.wide);
    CCameraBase::Frame_Receipt receipt;
    receipt.iMarkerRowBytes = t.marker_rows ? t.width * (t.wide ? 2 : 1) : 0;
    receipt.iMarkerRows = std::max(t.marker_rows, 1);
    receipt.bUnpack12 = t.unpack;
    receipt.iHeadMarkerBytes = t.head_bytes;
    receipt.bTailMarker = t.tail;
    receipt.bGamma16 = true;
    ASSERT_TRUE(model->SetGamma(t.gamma));
    for (const Flips f : kFlips) {
      SCOPED_TRACE(testing::Message() << "flips " << f.column << f.row);
      const std::vector<uint8_t> expected = ordinary(receipt, f, bytes_);
      bool taken = false;
      const std::vector<uint8_t> out = direct(receipt, f, bytes_, &taken);
      EXPECT_TRUE(taken);
      size_t first = 0;
      while (first < out.size() && out[first] == expected[first]) ++first;
      EXPECT_EQ(first, out.size()) << "first difference at byte " << first;
      // pImgBuf keeps what it held.
      EXPECT_EQ(image(), std::vector<uint8_t>(static_cast<size_t>(bytes_), 0x5A));
    }
    model.reset();
  }
}

TEST_F(Ktr_Direct_Frame_Test, AFrameACorrectionStillWorksOnTakesTheOrdinaryWay) {
  struct Case {
    const char* name;
    bool wide;
    void (*arrange)(CCameraBase& camera, CCameraBase::Frame_Receipt& receipt);
    int short_by = 0;       // bytes the read leaves out
    int narrower_by = 0;    // the caller's frame is narrower than the one received
  };
  const Case cases[] = {
      {"dark subtraction",
       false,
       [](CCameraBase& k, CCameraBase::Frame_Receipt&) {
         const size_t pixels = static_cast<size_t>(k.iRoiWidth) * k.iRoiHeight;
         k.pDarkRoi = std::make_unique<uint8_t[]>(pixels);
         for (size_t i = 0; i < pixels; ++i) k.pDarkRoi[i] = static_cast<uint8_t>(i % 37);
         k.iDarkRoiWidth = k.iRoiWidth;
         k.iDarkRoiHeight = k.iRoiHeight;
         k.iDarkAverage = 9;
         k.bCutDark = true;
       }},
      {"8-bit gamma", false, [](CCameraBase& k, CCameraBase::Frame_Receipt&) { k.SetGamma(70); }},
      {"16-bit gamma", true,
       [](CCameraBase& k, CCameraBase::Frame_Receipt& r) {
         r.bGamma16 = true;
         k.SetGamma(30);
       }},
      {"hot-pixel repair", true, [](CCameraBase& k, CCameraBase::Frame_Receipt&) { k.bHPC = true; }},
      {"first row replaced", false,
       [](CCameraBase&, CCameraBase::Frame_Receipt& r) { r.bFirstRowFromMarkerRow = true; }},
      {"byte swap", true,
       [](CCameraBase&, CCameraBase::Frame_Receipt& r) {
         r.bSwap16 = true;
         r.iSwapShift = 4;
       }},
      {"a short read", true, [](CCameraBase&, CCameraBase::Frame_Receipt&) {}, 3000},
      {"another layout", false, [](CCameraBase&, CCameraBase::Frame_Receipt&) {}, 0, 1},
  };
  constexpr int w = 400, h = 180;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    setup(w, h, t.wide);
    CCameraBase::Frame_Receipt receipt;
    receipt.iMarkerRowBytes = w * (t.wide ? 2 : 1);
    receipt.iMarkerRows = 1;
    t.arrange(*model, receipt);
    const int length = bytes_ - t.short_by;
    const Flips f{true, true};
    ordinary(receipt, f, length);
    const std::vector<uint8_t> corrected = image();
    ASSERT_NE(corrected, std::vector<uint8_t>(static_cast<size_t>(bytes_), 0x5A));
    bool taken = true;
    const std::vector<uint8_t> out = direct(receipt, f, length, &taken, w - t.narrower_by);
    EXPECT_FALSE(taken);
    EXPECT_EQ(out, std::vector<uint8_t>(static_cast<size_t>(bytes_), 0xA5)) << "the caller's buffer is left alone";
    EXPECT_EQ(image(), corrected);
    model.reset();
  }
}

}  // namespace
