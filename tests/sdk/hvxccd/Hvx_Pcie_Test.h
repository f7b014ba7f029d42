#pragma once
// The client started for real with the simulated PCIe card in the machine: the card's one
// camera is scanned and opened through the API. Everything the client holds of the card goes
// while the simulated card is still in place, and no descriptor of it stays open.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Hvx_Sdk_Test.h"
#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/Riffa_Device.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sim/SimRiffaCard.h"

class Hvx_Pcie_Test : public Hvx_Sdk_Test {
 protected:
  Hvx_Pcie_Test() : seam_(card) { clock.nap_when_sleeping(true); }
  ~Hvx_Pcie_Test() override {
    hvxccd_internalReset();
    EXPECT_EQ(card.open_descriptors(), 0);
  }
  // Starts, scans and opens the one PCIe camera: its slot index.
  uint32_t open_pcie_camera() {
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(ScanHVXCCD(), 1u);
    const std::string id = id_at(0);
    handle = OpenHVXCCD(id.c_str());
    EXPECT_NE(handle, nullptr);
    return slot_of(id);
  }
  // The card's camera, given product id `pid`, opened: the client's object of it as a
  // `Camera`, or nullptr.
  template <class Camera>
  Camera* open_pcie_camera_as(uint16_t pid) {
    card.cameras[0].pid = pid;
    const uint32_t index = open_pcie_camera();
    std::scoped_lock lock(cydevMutex);
    return index == kNoSlot ? nullptr : dynamic_cast<Camera*>(cydev[index].qcam.get());
  }
  // Single-frame mode with raw and region buffers of `bytes`, not of the whole sensor.
  static void single_frame_buffers(HVXBASE& cam, uint32_t bytes) {
    cam.rawarray = std::make_unique<uint8_t[]>(bytes);
    cam.roiarray = std::make_unique<uint8_t[]>(bytes);
    cam.rawarray_mem_len = bytes;
    cam.streammode = 0;
  }
  // The camera's own read and its answer: a read sends the 48-byte read request on the
  // command channel and receives whole words; the send answers with the link's DDR bytes.
  void expect_pass_through(HVXBASE& cam) {
    card.add_frame(1, Sim::SimRiffaCard::frame_image(3, 4096));
    card.clear_log();
    std::vector<uint8_t> buffer(4096);
    uint32_t received = 0;
    const uint32_t words = cam.PcieRecv(handle, buffer.data(), 4096, &received);
    bool sent = false;
    for (const auto& p : card.sent_on(2))
      sent = sent || (p.words == 12 && std::equal(p.bytes.begin(), p.bytes.begin() + 48, DDRReadRequest));
    EXPECT_TRUE(sent) << "the 48-byte read request";
    EXPECT_EQ(received, words * 4);
    card.add_frame(1, Sim::SimRiffaCard::frame_image(4, 8192));
    EXPECT_EQ(cam.PcieSend(handle), PcieGetDDRBytes(pcie_link_of(handle)));
    EXPECT_GT(cam.PcieSend(handle), 0u);
  }

  Sim::SimRiffaCard card;
  hvxccd_handle* handle = nullptr;

 private:
  Hvxccd::Riffa_Device_Override seam_;
};
