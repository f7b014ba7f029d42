// Discovery, opening and freeing camera handles, the error record and the bit depth.

#include <fcntl.h>

#include "Brevant_Rig.h"

namespace {

using Device_Test = Brevant_Rig;

// The three good cameras are planted so that the sorted order, nodes 7, 5, 3, is the reverse of
// the node order: a plain scan would give 3, 5, 7. Model 100 comes before 500, and the two 500s
// are settled by info[1], 1 before 2. The other three nodes each drop out in a different way.
TEST_F(Device_Test, DiscoveryListsCamerasByModelThenSecondKeyAndSkipsOtherNodes) {
  camera(3).info[0] = 500, camera(3).info[1] = 2;
  camera(5).info[0] = 500, camera(5).info[1] = 1;
  camera(7).info[0] = 100, camera(7).info[1] = 9;
  camera(1).info_answer = 1;           // answers, but not with 0: no camera
  camera(2).open_error = EACCES;       // cannot be opened
  camera(9).errors[brcam_request::camera_info] = EIO;

  // The count goes in as 17, the size of the table, and comes back as the number of cameras found.
  BrcamCameraTableEntry table[17];
  int count = 17;
  ASSERT_EQ(BrcamDevDiscover(table, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(table[0].node, 7u);
  EXPECT_EQ(table[1].node, 5u);
  EXPECT_EQ(table[2].node, 3u);
  // Node 9 opens and then fails its information request, so this also covers closing a node that
  // is dropped halfway.
  EXPECT_EQ(driver.open_descriptors(), 0);

  // -22 is -EINVAL on Linux; the refusal also leaves its code in the process-wide record.
  EXPECT_EQ(BrcamDevDiscover(table, nullptr), -22);
  EXPECT_EQ(BrcamLastError(), BrcamInvalidParameter);
}

TEST_F(Device_Test, NoCameraGivesACountOfZero) {
  EXPECT_EQ(BrcamCountCameras(), 0);
  // Wipe the process-wide record, so that the code read below can come only from the open.
  BrcamSetError(nullptr, 0);
  EXPECT_EQ(BrcamOpenCamera(1), nullptr);
  EXPECT_EQ(BrcamLastError(), BrcamCameraNotFound);
}

// The returned count is 3 although only two records were offered, and the third record must keep
// its zeros. A caller can therefore learn the size it needs from a first call with no records.
TEST_F(Device_Test, ListingFillsOnlyTheRecordsAskedForAndReturnsTheFullCount) {
  for (int n = 0; n < 3; ++n) {
    camera(n).info[0] = 200 + uint32_t(n);
    camera(n).info[4] = 0x11112222u + uint32_t(n);
  }
  BrcamCameraRecord records[3] = {};
  EXPECT_EQ(BrcamCountCameras(), 3);
  EXPECT_EQ(BrcamListCameras(records, 2), 3);
  EXPECT_EQ(records[0].words[5], 200u);
  // Word 4 of the information is split into halves, the high one first: 0x11112222 gives 0x1111
  // and 0x2222.
  EXPECT_EQ(records[0].words[0], 0x1111u);
  EXPECT_EQ(records[0].words[1], 0x2222u);
  EXPECT_EQ(records[0].words[2], 0x0200002Cu);
  EXPECT_EQ(records[1].words[5], 201u);
  EXPECT_EQ(records[2].words[5], 0u);

  // The record of an open camera has the two halves of word 4 the other way round.
  BrcamDevice* device = open(2);
  ASSERT_NE(device, nullptr);
  BrcamCameraRecord own;
  ASSERT_EQ(BrcamReadCameraRecord(device, &own), 1);
  // The open counts cameras from 1, so this handle belongs to records[1], whose word 4 is
  // 0x11112223. The list holds 0x1111 then 0x2223, the handle's own record 0x2223 then 0x1111.
  EXPECT_EQ(own.words[0], records[1].words[1]);
  EXPECT_EQ(own.words[1], records[1].words[0]);
  for (int w = 2; w < 6; ++w) EXPECT_EQ(own.words[w], records[1].words[w]);
}

TEST_F(Device_Test, OpenByIndexChecksTheIndexAndRescansOnce) {
  camera(0);
  // Indexes start at 1, so 0 is refused as an index, while 2 is a valid index for which no camera
  // exists. The two cases have different codes.
  EXPECT_EQ(BrcamOpenCamera(0), nullptr);
  EXPECT_EQ(BrcamLastError(), BrcamNoSuchIndex);
  EXPECT_EQ(BrcamOpenCamera(2), nullptr);
  EXPECT_EQ(BrcamLastError(), BrcamCameraNotFound);
  // A camera that appears later is found by the rescan of the open.
  EXPECT_EQ(BrcamListCameras(nullptr, 0), 1);
  camera(4);
  BrcamDevice* second = open(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->node, 4u);
}

TEST_F(Device_Test, FullOpenSetsUpBuffersFormatsAndDefaults) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.stream_mode = 2;
  // The 4 that leads this entry is the value expected in descriptor_flags below.
  node.descriptor_blob = Sim::brevant_descriptor({{2, {4, 0, 0, 0}}});
  node.info[0] = 424;  // a model with on-host enhancement
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->stream_mode, 0u);
  EXPECT_EQ(node.stream_mode, 0u);  // set back to video by the full open
  EXPECT_EQ(device->buffers.size(), 2u);
  // One mapping for each of the two buffers.
  EXPECT_EQ(driver.live_mappings(), 2);
  EXPECT_EQ(device->video.width, 64);
  EXPECT_EQ(device->video.height, 48);
  EXPECT_EQ(device->video.wide, 1u);
  EXPECT_EQ(device->video.driver_word, 8);  // 24 less 16
  EXPECT_EQ(device->descriptor_flags, 4u);
  EXPECT_EQ(device->processing_flags, 0xD040u | 0x800u);
  EXPECT_EQ(device->lut_form, 128u);
  EXPECT_EQ(device->bit_depth, 12);
  EXPECT_EQ(device->still.selector, 1u);
  EXPECT_TRUE(device->video.pending && device->still.pending);
}

// An index of -1 asks for a handle that controls the camera without streaming. The node starts in
// mode 1 and must still be in it afterwards, where a full open would set it to 0.
TEST_F(Device_Test, ControlOnlyOpenLeavesTheStreamModeAndHasNoBuffers) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.stream_mode = 1;
  BrcamDevice* device = open(-1);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->control_only, 1u);
  EXPECT_EQ(node.stream_mode, 1u);
  EXPECT_TRUE(device->buffers.empty());
  // The request count shows that buffers were never asked for, not merely that they were released
  // again.
  EXPECT_EQ(driver.count(0, VIDIOC_REQBUFS), 0);
  EXPECT_EQ(BrcamDevBufferCount(device), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamControlOnlyHandle);
  EXPECT_EQ(BrcamControlVideoStream(device, 1), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamControlOnlyHandle);
}

// A value of 255 in information word 4 selects the reduced open. It still returns a handle, but
// one without buffers or a valid video format, and starting the stream on it returns 0.
TEST_F(Device_Test, ReducedOpenStopsAfterTheCameraInformation) {
  camera(0).info[4] = 255;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->reduced);
  EXPECT_TRUE(device->buffers.empty());
  EXPECT_EQ(device->video.valid, 0u);
  EXPECT_EQ(driver.count(0, brcam_request::get_stream_mode), 0);
  EXPECT_EQ(BrcamControlVideoStream(device, 1), 0);
}

struct Open_Failure {
  const char* name;
  std::function<void(Sim::Sim_Brevant_Node&)> fault;
  uint32_t code;
};

// Each case plants one fault at a different step of the open. No handle comes back, so the caller
// has nothing to free: the open itself must close its descriptor and unmap its buffers, and the
// code can be read only from the process-wide record.
TEST_F(Device_Test, FailedOpensRecordTheirCodeAndLeaveNothingBehind) {
  const Open_Failure cases[] = {
      {"node", [](auto& n) { n.open_error = EBUSY; }, BrcamNodeOpenFailed},
      {"info", [](auto& n) { n.errors[brcam_request::camera_info] = EIO; }, BrcamInfoReadFailed},
      {"mode", [](auto& n) { n.errors[brcam_request::get_stream_mode] = EIO; }, BrcamDriverFailed},
      {"native", [](auto& n) {
         // With the pair switched off the open depends on the single-word request, so the error
         // planted on it is fatal.
         n.native_pair = false;
         n.errors[brcam_request::native_format] = EIO;
       }, BrcamDriverFailed},
      {"buffers", [](auto& n) { n.errors[VIDIOC_REQBUFS] = ENOMEM; }, BrcamBufferSetupFailed},
      {"querybuf", [](auto& n) { n.errors[VIDIOC_QUERYBUF] = EIO; }, BrcamBufferSetupFailed},
      {"crop", [](auto& n) { n.errors[VIDIOC_CROPCAP] = EIO; }, BrcamDriverFailed},
      {"format", [](auto& n) {
         // As with the native format, the extended form is switched off first so that the plain
         // request is the one that fails.
         n.extended_format = false;
         n.errors[brcam_request::get_format[0]] = EIO;
       }, BrcamDriverFailed},
      {"unknown format", [](auto& n) { n.format_word[0] = 40; }, BrcamUnknownDriverFormat},
  };
  for (const Open_Failure& failure : cases) {
    SCOPED_TRACE(failure.name);
    Sim::Sim_Brevant_Node& node = camera(0);
    // The cases share node 0, so the previous fault is wiped first; the new one must be planted
    // after this, or it would be wiped too.
    node = {};
    camera(0);
    failure.fault(node);
    BrcamSetError(nullptr, 0);
    EXPECT_EQ(BrcamDevOpen(0), nullptr);
    EXPECT_EQ(BrcamLastError(), failure.code);
    EXPECT_EQ(driver.open_descriptors(), 0);
    EXPECT_EQ(driver.live_mappings(), 0);
  }
}

TEST_F(Device_Test, FourByteNativeFormatLeavesNoEnhancementCapability) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.native_pair = false;
  // Bit 27 on top of format 24 marks the native format this test is about. The driver still offers
  // capabilities 0x16, but the handle must hold 0 and refuse both property writes.
  node.native_word = 24 | (1u << 27);
  node.enhancement_caps = 0x16;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->enhancement_caps, 0u);
  EXPECT_EQ(BrcamWriteProperty(device, 176, 0, 1), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamPropertyUnsupported);
  EXPECT_EQ(BrcamWriteProperty(device, 177, 0, 1), 0);
}

// Model 0x100 gives 14 and 9 as the driver answers, so a usable answer wins over the model.
// Answers of 0 and 17 are not used, and the model decides: 109 gives 8, 23 gives 10, and models 1
// and 136 give 16.
TEST_F(Device_Test, BitDepthFromTheDriverOrTheModelTable) {
  const struct {
    int32_t answer;
    uint32_t model;
    int depth;
  } cases[] = {{14, 0x100, 14}, {9, 0x100, 9}, {8, 109, 8},    {0, 109, 8},  {0, 18, 10},
               {0, 0x100 | 135, 10}, {0, 150, 10}, {0, 10, 12},  {0, 199, 12}, {0, 229, 12},
               {17, 23, 10}, {0, 1, 16},     {0, 136, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    Sim::Sim_Brevant_Node& node = camera(0);
    node.bit_depth = c.answer;
    node.info[0] = c.model;
    BrcamDevice* device = BrcamDevOpen(0);
    ASSERT_NE(device, nullptr);
    int depth = 0;
    EXPECT_EQ(BrcamSensorBitDepth(device, &depth), 1);
    EXPECT_EQ(depth, c.depth);
    // Free the handle in each round, since the next round opens the same node with another model.
    BrcamDevFree(device);
  }
}

TEST_F(Device_Test, ErrorsAreKeptPerHandleAndProcessWideUntilTheNextFailure) {
  camera(0);
  camera(1);
  BrcamDevice* a = open(1);
  BrcamDevice* b = open(2);
  ASSERT_TRUE(a && b);
  float value = 0;
  int flags = 0;
  EXPECT_EQ(BrcamReadProperty(a, 999, &value, &flags), 0);
  EXPECT_EQ(BrcamDeviceLastError(a), BrcamDriverFailed);
  EXPECT_EQ(BrcamLastError(), BrcamDriverFailed);
  EXPECT_EQ(BrcamReadProperty(b, 20, &value, &flags), 1);  // success clears nothing
  EXPECT_EQ(BrcamLastError(), BrcamDriverFailed);
  EXPECT_EQ(BrcamDeviceLastError(b), BrcamPropertyUnsupported);  // left by the open (117)
  EXPECT_TRUE(BrcamDevIsLittleEndian16(a));
  // A null handle gets false from both questions, so a false from one does not imply the other
  // byte order.
  EXPECT_FALSE(BrcamDevIsBigEndian16(nullptr));
  EXPECT_FALSE(BrcamDevIsLittleEndian16(nullptr));
}

TEST_F(Device_Test, CameraInformationWords) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.info[5] = 5;
  node.info[2] = 77;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  int value = 0;
  EXPECT_EQ(BrcamUsbSpeedClass(device, &value), 1);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(BrcamReadInfoWord2(device, &value), 1);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(BrcamReadModelId(device, &value), 1);
  EXPECT_EQ(value, 1200);
  // The word changes while the handle is open and the next call sees it, so the value is read from
  // the camera on each call. Here 5 gave class 3 and 3 gives class 2; the 9 below gives class 1.
  driver.with_node(0, [](auto& n) { n.info[5] = 3; });
  EXPECT_EQ(BrcamUsbSpeedClass(device, &value), 1);
  EXPECT_EQ(value, 2);
  driver.with_node(0, [](auto& n) { n.info[5] = 9; });
  EXPECT_EQ(BrcamUsbSpeedClass(device, &value), 1);
  EXPECT_EQ(value, 1);
  driver.with_node(0, [](auto& n) { n.errors[brcam_request::camera_info] = EIO; });
  EXPECT_EQ(BrcamReadModelId(device, &value), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  EXPECT_EQ(BrcamReadModelId(nullptr, &value), 0);
}

}  // namespace
