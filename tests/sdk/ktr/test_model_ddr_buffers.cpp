// Which KTR model classes have a DDR frame buffer to switch: the Pro classes of each family
// (and the KTC1600GT, the KTC183GT, the ZIR4300IV and the three 533 cameras) switch it; the
// plain, cooled and Mini siblings of the Pros have none and refuse, keeping the flag off and
// the timing of the link, whose frame time the buffer's branch would shorten.

#include <gtest/gtest.h>

#include <memory>

#include "Ktr_Model_Checks.h"
#include "Ktr_Model_Class_Test.h"
#include "sdk/ktr/KTC_Model_Table.h"

namespace {

struct Buffer_Row {
  uint16_t product_id;
  const char* class_name;
  const char* settings_name;
  bool buffer;
};

// clang-format off
const Buffer_Row kRows[] = {
    {0x294A, "CCameraD492MM", "DOD294MM", false},         {0x294E, "CCameraD492MM_Pro", "DOD294MM-Pro", true},
    {0x071A, "CCameraS071MC", "RUR071MC", false},         {0x071B, "CCameraS071MC_Pro", "RUR071MC-Pro", true},
    {0x174A, "CCameraS174MC", "VIR174MC", false},         {0x174C, "CCameraS174MC_C", "VIR174MC-C", false},
    {0x174B, "CCameraS174MM", "VIR174MM", false},         {0x174D, "CCameraS174MM_C", "VIR174MM-C", false},
    {0x1749, "CCameraS174MM_Mini", "VIR174MM Mini", false},
    {0x174F, "CCameraS174MM_Pro", "VIR174MM-Pro", true},  {0x174E, "CCameraS174MC_Pro", "VIR174MC-Pro", true},
    {0x178A, "CCameraS178MC", "VOZ178MC", false},         {0x178B, "CCameraS178MC_C", "VOZ178MC-C", false},
    {0x178C, "CCameraS178MM", "VOZ178MM", false},         {0x178D, "CCameraS178MM_C", "VOZ178MM-C", false},
    {0x178F, "CCameraS178MC_Pro", "VOZ178MC-Pro", true},  {0x178E, "CCameraS178MM_Pro", "VOZ178MM-Pro", true},
    {0x1600, "CCameraS1600MC", "KTC1600MC", false},       {0x1605, "CCameraS1600MC_Pro", "KTC1600MC-Pro", true},
    {0x1606, "CCameraS1600GT", "KTC1600GT", true},        {0x183C, "CCameraS183GT", "KTC183GT", true},
    {0x2210, "CCameraS2210MC", "DAD2210AD", false},
    {0x269B, "CCameraS269MC", "ZUZ269MC", false},         {0x269F, "CCameraS269MC_Pro", "ZUZ269MC-Pro", true},
    {0x271B, "CCameraS271MC", "VER271IV", false},         {0x271F, "CCameraS271MC_Pro", "VER271IV Pro", true},
    {0x273A, "CCameraS273MC", "DID273ED", false},         {0x273E, "CCameraS273MC_Pro", "DID273ED-Pro", true},
    {0x290A, "CCameraS290MC", "ZEZ290AD", false},         {0x290C, "CCameraS290MC_C", "ZEZ290AD-C", false},
    {0x290B, "CCameraS290MM", "ZED290IR", false},         {0x290D, "CCameraS290MM_C", "ZED290IR-C", false},
    {0x290F, "CCameraS290MM_Mini", "ZED290IR Mini", false},
    {0x291B, "CCameraS290MC_Pro", "ZEZ290AD-Pro", true},  {0x291A, "CCameraS290MM_Pro", "ZED290IR-Pro", true},
    {0x294B, "CCameraS294MC", "DOD294MC", false},         {0x294F, "CCameraS294MC_Pro", "DOD294MC-Pro", true},
    {0x2979, "CCameraS297MM_Mini", "RED297MM Mini", false},
    {0x334B, "CCameraS334MC", "DAR334MC", false},         {0x334F, "CCameraS334MC_Pro", "DAR334MC Pro", true},
    {0x335B, "CCameraS335MC", "ZUR335MC", false},         {0x335F, "CCameraS335MC_Pro", "ZUR335MC Pro", true},
    {0x385B, "CCameraS385MC", "KTC385MC", false},         {0x385D, "CCameraS385MC_C", "KTC385MC-C", false},
    {0x385F, "CCameraS385MC_Pro", "KTC385MC-Pro", true},
    {0x430A, "CCameraS4300MM", "ZIR4300IV", true},
    {0x432A, "CCameraS432MM", "ZUD432AR", false},         {0x432E, "CCameraS432MM_Pro", "ZUD432AR Pro", true},
    {0x462B, "CCameraS462MC", "ROD462OV", false},         {0x462F, "CCameraS462MC_Pro", "ROD462OV-Pro", true},
    {0x464B, "CCameraS464MC", "RID464OD", false},         {0x464F, "CCameraS464MC_Pro", "RID464OD Pro", true},
    {0x482B, "CCameraS482MC", "DEV482AZ", false},         {0x482F, "CCameraS482MC_Pro", "DEV482AZ Pro", true},
    {0x485B, "CCameraS485MC", "DAD485MC", false},         {0x485F, "CCameraS485MC_Pro", "DAD485MC Pro", true},
    {0x533A, "CCameraS533MM", "VOZ533OR", true},          {0x533B, "CCameraS533MC", "RIZ533UD", true},
    {0x585B, "CCameraS585MC", "VID585OV", false},         {0x585F, "CCameraS585MC_Pro", "ZAV585AV Ava", true},
};
// clang-format on

class Ktr_Model_Ddr_Buffer_Test : public Ktr_Model_Class_Test {};

TEST_F(Ktr_Model_Ddr_Buffer_Test, OnlyACameraWithTheBufferSwitchesIt) {
  for (const Buffer_Row& row : kRows) {
    SCOPED_TRACE(row.class_name);
    const std::unique_ptr<CCameraBase> camera = made_by_row(row.product_id, row.class_name, nullptr, row.settings_name);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->bDDRBuffer, row.buffer) << "a Pro starts with its buffer on";
    const int frame_us = camera->iFrameTimeUs, transfer_us = camera->iXferTimeUs;
    // Asked to switch it: a Pro turns its buffer off; any other camera has none to turn on.
    EXPECT_EQ(camera->EnableDDRBuffer(!row.buffer), row.buffer);
    EXPECT_FALSE(camera->bDDRBuffer);
    if (!row.buffer) {
      EXPECT_EQ(camera->iFrameTimeUs, frame_us);
      EXPECT_EQ(camera->iXferTimeUs, transfer_us);
    }
  }

  // On the camera: the ROD462OV at 80 % keeps the frame time of its link, with no transfer
  // time, and the FPGA hears nothing.
  plug(0x462B);
  model = FindModelMaker(0x462B)();
  start(*model, true, true);
  ASSERT_TRUE(model->SetFPSPerc(80, false));
  ASSERT_EQ(model->iFrameTimeUs, 19547);
  const Journal j = heard([&] { EXPECT_FALSE(model->EnableDDRBuffer(true)); });
  EXPECT_TRUE(j.empty()) << testing::PrintToString(j);
  ASSERT_TRUE(model->SetFPSPerc(80, false));
  EXPECT_EQ(model->iFrameTimeUs, 19547);
  EXPECT_EQ(model->iXferTimeUs, 0);
  EXPECT_FALSE(model->bDDRBuffer);
}

}  // namespace
