// Every USB 2 guide and planetary model through its whole start (construction values, the
// pre-initialisation where the model has one, InitChipRegs) over a simulated camera, then a
// live frame of the programmed readout.

#include "Hvx_Family_Test.h"
#include "sdk/hvxccd/src/DAD5OZE_Models.h"
#include "sdk/hvxccd/src/DAV5IZO.h"
#include "sdk/hvxccd/src/DEDAVUZ5_Models.h"
#include "sdk/hvxccd/src/DOV5AVA.h"
#include "sdk/hvxccd/src/HVX5II.h"
#include "sdk/hvxccd/src/ZED5OZU.h"

namespace {

// Ties each model class to the type code that the start test puts into camtype. The primary
// template has no definition, so a class added to Models without a specialisation here stops the
// build instead of running under a wrong code.
template <typename T>
struct Type_Of;
template <> struct Type_Of<HVX5II> { static constexpr uint32_t code = 3001; };
template <> struct Type_Of<DAD5OZE_M> { static constexpr uint32_t code = 3002; };
template <> struct Type_Of<DAD5OZE_C> { static constexpr uint32_t code = 3003; };
template <> struct Type_Of<DAV5IZO> { static constexpr uint32_t code = 3008; };
template <> struct Type_Of<DEDAVUZ5S_M> { static constexpr uint32_t code = 3009; };
template <> struct Type_Of<DEDAVUZ5S_C> { static constexpr uint32_t code = 3010; };
template <> struct Type_Of<ZED5OZU_C> { static constexpr uint32_t code = 3011; };
template <> struct Type_Of<DOV5AVA_C> { static constexpr uint32_t code = 3012; };
template <> struct Type_Of<DEDAVUZ5F_M> { static constexpr uint32_t code = 3013; };
template <> struct Type_Of<ZED5OZU_M> { static constexpr uint32_t code = 3014; };
template <> struct Type_Of<DOR5AZE_C> { static constexpr uint32_t code = 3015; };
template <> struct Type_Of<VUVUVOZURO> { static constexpr uint32_t code = 3016; };

template <typename T>
class Usb2_Start : public Hvx_Family_Test<T> {
 protected:
  // The simulated product is 0x0921 for the whole list, so the models differ only in their class
  // and their camtype.
  Usb2_Start() : Hvx_Family_Test<T>(0x0921) {}
};

using Models = ::testing::Types<HVX5II, DAD5OZE_M, DAD5OZE_C, DAV5IZO, DEDAVUZ5S_M, DEDAVUZ5S_C, ZED5OZU_C,
                                DOV5AVA_C, DEDAVUZ5F_M, ZED5OZU_M, DOR5AZE_C, VUVUVOZURO>;
TYPED_TEST_SUITE(Usb2_Start, Models);

TYPED_TEST(Usb2_Start, InitialisesAndDeliversALiveFrame) {
  auto* cam = this->cam;
  this->short_idle_waits();
  // InitChipRegs runs against frames of 64 bytes, because the real frame length is not known until
  // it has set the readout size.
  this->stream(64, kUsb2Ending);
  cam->camtype = Type_Of<TypeParam>::code;
  cam->InitCameraConstructParam();
  ASSERT_EQ(cam->InitImageBuffers(0), 0u);
  ASSERT_EQ(cam->InitChipRegs(this->handle), 0u);
  EXPECT_EQ(cam->initdone, 1u);
  ASSERT_GT(cam->chipoutputsizex, 0u);
  // The sums are taken in 64 bits, so a start near the 32-bit limit cannot wrap round and pass.
  EXPECT_LE(uint64_t{cam->roixstart} + cam->roixsize, cam->chipoutputsizex);
  EXPECT_LE(uint64_t{cam->roiystart} + cam->roiysize, cam->chipoutputsizey);

  // Samples travel in whole bytes: a 12-bit output gives (12 + 7) / 8 * 8 = 16 bits, and an 8-bit
  // one stays at 8.
  const uint32_t depth = (cam->chipoutputbits + 7) / 8 * 8;
  const uint32_t body = cam->chipoutputsizex * cam->chipoutputsizey * depth / 8;
  this->stream(body, kUsb2Ending);
  ASSERT_NE(cam->BeginLiveExposure(this->handle), 0xFFFFFFFFu);
  // The buffer is sized before the fetch, since GetLiveFrame is handed a pointer and no length.
  std::vector<uint8_t> frame(cam->GetChipMemoryLength());
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  ASSERT_TRUE(this->eventually([&] { return cam->GetLiveFrame(this->handle, &w, &h, &bpp, &ch, frame.data()); }));
  EXPECT_EQ(w, cam->roixsize);
  EXPECT_EQ(h, cam->roiysize);
  EXPECT_EQ(bpp, cam->cambits);
  cam->StopLiveExposure(this->handle);
}

}  // namespace
