// Firmware upgrades over the simulated camera: its flash and EEPROM in RAM, its programmable
// parts behind the vendor requests. Where each element lands per camera class, the refusals
// that leave the camera untouched, progress, unscrambling, and the request sequences of the
// MachXO2 and of the second programmable part compared request by request.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Vnt_Session_Rig.h"
#include "Vnt_Upgrade_Files.h"
#include "libVNTCameraSDK/src/EEPromData.h"
#include "libVNTCameraSDK/src/LatticeBin.h"
#include "libVNTCameraSDK/src/Upgrade.h"
#include "support/Test_Artefacts.h"

using namespace vnt;

namespace {

constexpr int32_t kBoard = 0x5150;

void record_progress(int percent, void* context) {
  static_cast<std::vector<int>*>(context)->push_back(percent);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct Camera {
  std::shared_ptr<Sim::Sim_Vnt_Hardware> hw;
  std::shared_ptr<Sim::Sim_Vnt_Camera> device;
  std::vector<int> progress;

  int upgrade(const std::string& path) {
    progress.clear();
    return device->Upgrade(path.c_str(), &record_progress, &progress);
  }
  int writes() const { return hw->flash_writes + hw->flash_erases + hw->eeprom_writes; }
};

Camera camera(uint16_t firmware, std::string hardware_version = "", int device_type = 0) {
  CameraProperty block = Sim::vnt_property_block();
  block.set_i32(prop::board_code, kBoard);
  Camera c;
  c.hw = vnt_camera(firmware, {}, block, hardware_version);
  c.hw->device_type = device_type;
  c.device = open_device(c.hw);
  return c;
}

Upgrade_Element element(uint32_t type, std::vector<uint8_t> payload) {
  Upgrade_Element e;
  e.type = type;
  e.payload = std::move(payload);
  return e;
}

Upgrade_File_Plan file_of(std::vector<Upgrade_Element> elements) {
  Upgrade_File_Plan plan;
  plan.elements = std::move(elements);
  return plan;
}

uint32_t ceil_div(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

}  // namespace

TEST(Vnt_Upgrade, flash_elements_land_at_their_addresses_in_verified_blocks) {
  struct Case {
    const char* name;
    uint16_t firmware;
    std::string hardware_version;
    int device_type;
    std::vector<std::pair<uint32_t, uint32_t>> places;  // element type, flash address
    uint32_t block;
    std::optional<uint32_t> boot_record;
  };
  const Case cases[] = {
      {"USB3", 0x1301, "", 0, {{1, 0}, {2, 0x20000}}, 1024, std::nullopt},
      {"GigE", 0x2001, "", 0, {{1, 0x5C000}, {2, 0x70000}, {3, 0xF0000}}, 512, 0x5B000},
      {"GigE 4 MB (203)", 0x2001, "v3.0", 203,
       {{1, 0x185000}, {2, 0x1C5000}, {3, 0x3C5000}}, 512, 0x184000},
      {"GigE 4 MB (204)", 0x2001, "v3.0", 204,
       {{1, 0x185000}, {2, 0x1C5000}, {3, 0x3C5000}}, 512, 0x184000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera cam = camera(c.firmware, c.hardware_version, c.device_type);
    ASSERT_NE(cam.device, nullptr);
    std::vector<Upgrade_Element> elements;
    uint32_t writes = 0, erases = 0;
    for (size_t i = 0; i < c.places.size(); ++i) {
      const auto n = static_cast<uint32_t>(5000 + 777 * i);
      elements.push_back(element(c.places[i].first, pattern_bytes(n, 40 + static_cast<uint32_t>(i))));
      writes += ceil_div(n, c.block);
      erases += ceil_div(n, 4096);
    }
    if (c.boot_record) {
      writes += 2;  // types 1 and 2 each mark the boot record
      erases += 2;
    }
    const std::string path = file_of(elements).write("flash.upg");
    ASSERT_EQ(cam.upgrade(path), 0);
    for (size_t i = 0; i < c.places.size(); ++i) {
      const uint32_t at = c.places[i].second;
      const auto& payload = elements[i].payload;
      EXPECT_EQ(cam.hw->flash_bytes(at, payload.size()), payload) << i;
      // The rest of the last block is left erased.
      const uint32_t end = at + static_cast<uint32_t>(payload.size());
      const uint32_t block_end = at + ceil_div(static_cast<uint32_t>(payload.size()), c.block) * c.block;
      const auto tail = cam.hw->flash_bytes(end, block_end - end);
      EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0xFF; }));
    }
    EXPECT_EQ(cam.hw->flash_writes, static_cast<int>(writes));
    EXPECT_EQ(cam.hw->flash_erases, static_cast<int>(erases));
    if (c.boot_record) {
      const auto boot = cam.hw->flash_bytes(*c.boot_record, 8);
      EXPECT_EQ(le32(boot, 0), 0x20190719u);
      EXPECT_EQ(le32(boot, 4), 0x20190719u);
    }
    ASSERT_FALSE(cam.progress.empty());
    EXPECT_EQ(cam.progress.front(), 0);
    EXPECT_EQ(cam.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(cam.progress.begin(), cam.progress.end()));
    // The stored records are untouched: the camera opens as before.
    EXPECT_NE(open_device(cam.hw), nullptr);
  }
}

TEST(Vnt_Upgrade, a_boot_record_word_is_set_only_by_its_element) {
  struct Case {
    std::string hardware_version;
    int device_type;
    uint32_t type, boot_record;
  };
  for (const Case& c : {Case{"", 0, 1, 0x5B000}, Case{"", 0, 2, 0x5B000},
                        Case{"v3.0", 203, 1, 0x184000}, Case{"v3.0", 203, 2, 0x184000}}) {
    SCOPED_TRACE(c.boot_record + c.type);
    Camera cam = camera(0x2001, c.hardware_version, c.device_type);
    const uint8_t before[8] = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22};
    cam.hw->poke_flash(c.boot_record, before, 8);
    ASSERT_EQ(cam.upgrade(file_of({element(c.type, pattern_bytes(600, 3))}).write("boot.upg")), 0);
    const auto boot = cam.hw->flash_bytes(c.boot_record, 8);
    EXPECT_EQ(le32(boot, 0), c.type == 1 ? 0x20190719u : 0x11111111u);
    EXPECT_EQ(le32(boot, 4), c.type == 2 ? 0x20190719u : 0x22222222u);
  }
  // Type 3 marks nothing.
  Camera cam = camera(0x2001);
  ASSERT_EQ(cam.upgrade(file_of({element(3, pattern_bytes(600, 3))}).write("boot.upg")), 0);
  EXPECT_EQ(cam.hw->flash_erases, 1);
}

TEST(Vnt_Upgrade, files_and_elements_that_do_not_fit_change_nothing) {
  struct Case {
    const char* name;
    uint16_t firmware;
    std::function<std::string()> file;
    int status;
    std::vector<int> progress;
  };
  const auto good = [] { return element(1, pattern_bytes(3000, 1)); };
  const auto plan_with = [&](const std::function<void(Upgrade_File_Plan&)>& change) {
    return [=] {
      Upgrade_File_Plan plan = file_of({good()});
      change(plan);
      return plan.write("bad.upg");
    };
  };
  const auto unknown = [&](uint32_t type, bool after_good) {
    return [=] {
      std::vector<Upgrade_Element> elements = {element(type, pattern_bytes(100, 1))};
      if (after_good) elements.insert(elements.begin(), good());
      return file_of(elements).write("bad.upg");
    };
  };
  const std::vector<Case> cases = {
      {"missing file", 0x1301, [] { return std::string("/nonexistent/x.upg"); }, -22, {}},
      {"shorter than its header", 0x1301, plan_with([](auto& s) { s.cut_at = 10; }), -23, {}},
      {"file magic", 0x1301, plan_with([](auto& s) { s.magic = 0xBB7863D2; }), -4, {}},
      {"product code", 0x1301, plan_with([](auto& s) { s.product = 0x43; }), -4, {}},
      {"board code", 0x1301, plan_with([](auto& s) { s.cameras = {{1, kBoard + 1}}; }), -4, {}},
      {"sensor type", 0x1301, plan_with([](auto& s) { s.cameras = {{2, kBoard}}; }), -4, {}},
      {"no supported camera", 0x1301, plan_with([](auto& s) { s.cameras.clear(); }), -4, {}},
      {"camera count past the file", 0x1301,
       plan_with([](auto& s) { s.camera_count = 0x10000000; }), -4, {}},
      {"element magic", 0x1301, plan_with([](auto& s) { s.elements[0].magic = 0xBB7863DE; }),
       -54, {0}},
      {"short element header", 0x1301, plan_with([](auto& s) { s.cut_at = 20 + 8 + 20; }), -54,
       {0}},
      {"length past the file", 0x1301,
       plan_with([](auto& s) { s.elements[0].length = 0xFFFFFFF0; }), -54, {0}},
      {"short payload", 0x1301, plan_with([](auto& s) { s.cut_at = 20 + 8 + 32 + 2000; }), -54,
       {0}},
      {"USB3 type 1 into the parameter page", 0x1301,
       [] { return file_of({element(1, pattern_bytes(0x10001, 1))}).write("bad.upg"); }, -55,
       {0}},
      {"USB3 type 2 past the flash", 0x1301,
       [] {
         return file_of({element(2, pattern_bytes(flash_size(Flash_Class::usb3) - 0x20000 + 1, 1))})
             .write("bad.upg");
       },
       -55, {0}},
      {"a misfit after a good element", 0x1301,
       [&] { return file_of({good(), element(1, pattern_bytes(0x10004, 1))}).write("bad.upg"); },
       -55, {0}},
      {"a bad header after a good element", 0x1301,
       [&] {
         Upgrade_File_Plan s = file_of({good(), good()});
         s.elements[1].magic = 0;
         return s.write("bad.upg");
       },
       -54, {0}},
      {"GigE type 1 into type 2", 0x2001,
       [] { return file_of({element(1, pattern_bytes(0x14001, 1))}).write("bad.upg"); }, -55,
       {0}},
      {"GigE type 2 into type 3", 0x2001,
       [] { return file_of({element(2, pattern_bytes(0x80001, 1))}).write("bad.upg"); }, -55,
       {0}},
      {"GigE type 3 past the flash", 0x2001,
       [] { return file_of({element(3, pattern_bytes(0x10001, 1))}).write("bad.upg"); }, -55,
       {0}},
      {"EEPROM firmware into the stored records", 0x1201,
       [] { return file_of({element(1, pattern_bytes(0x3801, 1))}).write("bad.upg"); }, -55,
       {0}},
      {"MachXO2 text without STX", 0x1201,
       [] {
         Fuse_Text t;
         t.stx = false;
         t.rows = fuse_rows(3, 1);
         const std::string text = t.text();
         return file_of({element(1, pattern_bytes(100, 1)),
                         element(3, std::vector<uint8_t>(text.begin(), text.end()))})
             .write("bad.upg");
       },
       -55, {0}},
      // An element of a type the camera does not take refuses the file, wherever it stands.
      {"USB3 type 3", 0x1301, unknown(3, false), -55, {0}},
      {"USB3 type 7 after a good element", 0x1301, unknown(7, true), -55, {0}},
      {"GigE type 4", 0x2001, unknown(4, false), -55, {0}},
      {"GigE type 0 after a good element", 0x2001, unknown(0, true), -55, {0}},
      {"USB2 type 2 after a good element", 0x1201, unknown(2, true), -55, {0}},
      {"USB2 type 5", 0x1201, unknown(5, false), -55, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera cam = camera(c.firmware);
    ASSERT_NE(cam.device, nullptr);
    EXPECT_EQ(cam.upgrade(c.file()), c.status);
    EXPECT_EQ(cam.progress, c.progress);
    EXPECT_EQ(cam.writes(), 0);
    EXPECT_TRUE(cam.hw->upgrade_parts.requests().empty());
  }
}

TEST(Vnt_Upgrade, a_file_changed_during_the_run_changes_nothing) {
  // Three elements that fit; while the first is written, the file on disk turns the third
  // into one that would reach the parameter page at 0x10000.
  Upgrade_File_Plan plan = file_of({element(1, pattern_bytes(20000, 1)),
                                    element(2, pattern_bytes(16384, 2)),
                                    element(2, pattern_bytes(0x11000, 3))});
  const std::string path = plan.write("changing.upg");
  Upgrade_File_Plan changed = plan;
  changed.elements[2].type = 1;
  struct Run {
    std::string path;
    const Upgrade_File_Plan* changed;
    bool rewritten = false;
    std::vector<int> progress;
  } run{path, &changed, false, {}};
  const auto on_progress = [](int percent, void* context) {
    auto& r = *static_cast<Run*>(context);
    r.progress.push_back(percent);
    if (percent > 0 && !r.rewritten) {
      r.changed->write("changing.upg");  // the same file, rewritten in place
      r.rewritten = true;
    }
  };

  Camera cam = camera(0x1301);
  const auto page = cam.hw->flash_bytes(0x10000, 1024);
  ASSERT_EQ(cam.device->Upgrade(path.c_str(), on_progress, &run), 0);
  ASSERT_TRUE(run.rewritten);
  EXPECT_EQ(run.progress.back(), 100);
  // Written as checked: the third element at 0x20000, the parameter page as it was.
  EXPECT_EQ(cam.hw->flash_bytes(0, 20000), plan.elements[0].payload);
  EXPECT_EQ(cam.hw->flash_bytes(0x20000, 0x11000), plan.elements[2].payload);
  EXPECT_EQ(cam.hw->flash_bytes(0x10000, 1024), page);
  EXPECT_NE(open_device(cam.hw), nullptr);
}

namespace {

// The upgraders with their element writers in reach.
struct Usb3_Writer : CUpgradeU3Camera {
  using CUpgradeU3Camera::CUpgradeU3Camera;
  using CUpgradeU3Camera::WriteElement;
};
struct Usb2_Writer : CUpgradeU2Camera {
  using CUpgradeU2Camera::CUpgradeU2Camera;
  using CUpgradeU2Camera::WriteElement;
};
struct Gige_Writer : CUpgradeGigeCamera {
  using CUpgradeGigeCamera::CUpgradeGigeCamera;
  using CUpgradeGigeCamera::WriteElement;
};

}  // namespace

TEST(Vnt_Upgrade, every_writer_checks_its_region_itself) {
  struct Case {
    const char* name;
    uint16_t firmware;
    uint32_t type;
    size_t length;
  };
  const Case cases[] = {
      {"USB3 type 1 into the parameter page", 0x1301, 1, 0x10001},
      {"USB3 type 2 past the flash", 0x1301, 2, flash_size(Flash_Class::usb3) - 0x20000 + 1},
      {"USB3 type 3", 0x1301, 3, 100},
      {"EEPROM firmware into the stored records", 0x1201, 1, 0x3801},
      {"USB2 type 2", 0x1201, 2, 100},
      {"GigE type 1 into type 2", 0x2001, 1, 0x14001},
      {"GigE type 4", 0x2001, 4, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera cam = camera(c.firmware);
    ASSERT_NE(cam.device, nullptr);
    const auto payload = pattern_bytes(c.length, 1);
    const auto length = static_cast<uint32_t>(payload.size());
    Upgrade_Progress_Counter counter(nullptr, nullptr, length);
    int status = 0;
    if (c.firmware == 0x1301) {
      Usb3_Writer writer(cam.device.get(), &cam.hw->upgrade_parts);
      status = writer.WriteElement(c.type, payload.data(), length, counter);
    } else if (c.firmware == 0x1201) {
      Usb2_Writer writer(cam.device.get(), cam.device.get(), &cam.hw->upgrade_parts);
      status = writer.WriteElement(c.type, payload.data(), length, counter);
    } else {
      Gige_Writer writer(cam.device.get(), &cam.hw->upgrade_parts);
      status = writer.WriteElement(c.type, payload.data(), length, counter);
    }
    EXPECT_LT(status, 0);
    EXPECT_EQ(cam.writes(), 0);
    EXPECT_TRUE(cam.hw->upgrade_parts.requests().empty());
  }
}

TEST(Vnt_Upgrade, elements_past_the_ones_the_run_takes) {
  // An element of length 0 ends the run as a success.
  const auto first = pattern_bytes(1000, 5);
  Camera cam = camera(0x1301);
  Upgrade_Element empty = element(1, {});
  ASSERT_EQ(cam.upgrade(file_of({element(1, first), empty, element(2, pattern_bytes(500, 6))})
                            .write("stop.upg")),
            0);
  EXPECT_EQ(cam.progress.back(), 100);
  EXPECT_EQ(cam.hw->flash_bytes(0x20000, 4), std::vector<uint8_t>(4, 0xFF));

  // The header's element count ends the run too.
  cam = camera(0x1301);
  Upgrade_File_Plan counted = file_of({element(1, first), element(2, pattern_bytes(500, 6))});
  counted.element_count = 1;
  ASSERT_EQ(cam.upgrade(counted.write("count.upg")), 0);
  EXPECT_EQ(cam.hw->flash_bytes(0x20000, 4), std::vector<uint8_t>(4, 0xFF));
}

TEST(Vnt_Upgrade, progress_counts_bytes_against_the_header_total) {
  Vnt_Log_Capture log;
  Camera cam = camera(0x1301);
  ASSERT_EQ(cam.upgrade(file_of({element(1, pattern_bytes(10240, 8))}).write("steps.upg")), 0);
  std::vector<int> expected = {0};
  for (uint32_t done = 1024; done <= 10240; done += 1024) expected.push_back(int(done * 99 / 10240));
  expected.push_back(100);
  EXPECT_EQ(cam.progress, expected);
  EXPECT_EQ(log.count("\"write total byte size 1024\\n\""), 1u);
  EXPECT_EQ(log.count("\"write total byte size 10240\\n\""), 1u);

  // Without a total only the start and the end are reported.
  cam = camera(0x1301);
  Upgrade_File_Plan plan = file_of({element(1, pattern_bytes(10240, 8))});
  plan.total = 0;
  ASSERT_EQ(cam.upgrade(plan.write("total0.upg")), 0);
  EXPECT_EQ(cam.progress, (std::vector<int>{0, 100}));

  // A total below the bytes written stops at 99 until the end.
  cam = camera(0x1301);
  plan.total = 1000;
  ASSERT_EQ(cam.upgrade(plan.write("total1000.upg")), 0);
  EXPECT_EQ(cam.progress, (std::vector<int>{0, 99, 100}));

  // No progress function: the upgrade runs all the same.
  cam = camera(0x1301);
  EXPECT_EQ(cam.device->Upgrade(plan.write("total0.upg").c_str(), nullptr, nullptr), 0);
}

TEST(Vnt_Upgrade, a_payload_tail_shorter_than_a_word_is_stored_plain) {
  Camera cam = camera(0x1301);
  const std::vector<uint8_t> payload = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  Upgrade_File_Plan plan = file_of({element(1, payload)});
  const auto stored = plan.bytes();
  const size_t at = 20 + 8 + 32;
  // The first word is scrambled with key word 0, the tail is not touched by key word 1.
  EXPECT_EQ(le32(stored, at), 0x40302010u ^ plan.elements[0].key[0]);
  EXPECT_EQ(stored[at + 4], 0x50);
  EXPECT_EQ(stored[at + 5], 0x60);
  const std::string path = plan.write("six.upg");
  keep_artefact(path, "vnt_firmware.upg");
  ASSERT_EQ(cam.upgrade(path), 0);
  EXPECT_EQ(cam.hw->flash_bytes(0, 6), payload);
}

TEST(Vnt_Upgrade, the_upgrader_follows_the_firmware_version) {
  Vnt_Log_Capture log;
  Camera cam = camera(0x1301);
  cam.hw->reported_firmware = 0x1101;
  EXPECT_EQ(cam.upgrade(file_of({element(1, pattern_bytes(100, 1))}).write("v.upg")), -4);
  EXPECT_EQ(log.count("[Upgrade "), 1u);
  EXPECT_EQ(log.count("\"this camera Does not support upgrade\\n\""), 1u);
  EXPECT_TRUE(cam.progress.empty());
  EXPECT_EQ(cam.writes(), 0);

  // A USB3 camera reporting the USB2 version gets the USB2 upgrader: its type 1 is EEPROM
  // firmware.
  cam = camera(0x1301);
  cam.hw->reported_firmware = 0x1201;
  const auto payload = pattern_bytes(100, 2);
  EXPECT_EQ(cam.upgrade(file_of({element(1, payload)}).write("v.upg")), 0);
  EXPECT_EQ(cam.hw->eeprom_bytes(0, 100), payload);
  EXPECT_EQ(cam.hw->flash_writes, 0);
}

TEST(Vnt_Upgrade, failing_flash_operations_give_55) {
  struct Case {
    const char* name;
    Sim::Vnt_Fault fault;
  };
  const Case cases[] = {
      {"erase", {Sim::Vnt_Fault_Op::flash_erase, Sim::Vnt_Fault_Kind::fail, 1}},
      {"write", {Sim::Vnt_Fault_Op::flash_write, Sim::Vnt_Fault_Kind::fail, 2}},
      {"short write", {Sim::Vnt_Fault_Op::flash_write, Sim::Vnt_Fault_Kind::short_transfer, 0}},
      {"read-back", {Sim::Vnt_Fault_Op::flash_read, Sim::Vnt_Fault_Kind::fail, 1}},
      {"read-back differs", {Sim::Vnt_Fault_Op::flash_read, Sim::Vnt_Fault_Kind::corrupt, 3}},
  };
  for (const uint16_t firmware : {uint16_t{0x1301}, uint16_t{0x2001}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (firmware == 0x2001 ? " GigE" : " USB3"));
      Camera cam = camera(firmware);
      cam.hw->add_fault(c.fault);
      EXPECT_EQ(cam.upgrade(file_of({element(1, pattern_bytes(9000, 1))}).write("fault.upg")), -55);
      EXPECT_NE(cam.progress.back(), 100);
    }
  }
  // The boot record's own steps.
  Camera cam = camera(0x2001);
  cam.hw->add_fault({Sim::Vnt_Fault_Op::flash_erase, Sim::Vnt_Fault_Kind::fail, 1});
  EXPECT_EQ(cam.upgrade(file_of({element(1, pattern_bytes(600, 1))}).write("fault.upg")), -55);
  EXPECT_EQ(le32(cam.hw->flash_bytes(0x5B000, 8), 0), 0xFFFFFFFFu);
}

TEST(Vnt_Upgrade, eeprom_firmware_is_written_in_chunks_below_the_stored_records) {
  Camera cam = camera(0x1201);
  ASSERT_NE(cam.device, nullptr);
  const auto records = cam.hw->eeprom_bytes(0x3800, 0x400);
  const auto payload = pattern_bytes(0x3800, 11);  // exactly the room there is
  ASSERT_EQ(cam.upgrade(file_of({element(1, payload)}).write("eeprom.upg")), 0);
  EXPECT_EQ(cam.hw->eeprom_bytes(0, payload.size()), payload);
  EXPECT_EQ(cam.hw->eeprom_writes, 14);  // 1024-byte chunks
  EXPECT_EQ(cam.hw->eeprom_bytes(0x3800, 0x400), records);
  EXPECT_EQ(cam.progress.back(), 100);
  EXPECT_EQ(cam.progress.size(), 2u + 14);

  cam = camera(0x1201);
  cam.hw->add_fault({Sim::Vnt_Fault_Op::eeprom_write, Sim::Vnt_Fault_Kind::fail, 1});
  EXPECT_EQ(cam.upgrade(file_of({element(1, pattern_bytes(3000, 1))}).write("eeprom.upg")), -55);
}

// ---------------------------------------------------------------------------------------
// The programmable parts of a USB2 camera

namespace {

// The requests the upgrade is expected to make, built from the programming sequences.
struct Requests {
  std::vector<std::string> seq;

  void out(std::vector<uint8_t> command, bool read_follows = false) {
    seq.push_back(Sim::vnt_out_request(0xD4, 0x40, read_follows ? 0 : 1, command));
  }
  void read(std::vector<uint8_t> command, uint16_t length) {
    out(std::move(command), true);
    seq.push_back(Sim::vnt_in_request(0xD4, 0x40, 1, static_cast<uint16_t>(length + 1)));
  }
  void wait(uint32_t us) { seq.push_back(Sim::vnt_wait(us)); }
  void poll(int busy) {
    for (int i = 0; i < busy; ++i) {
      read({0x3C, 0, 0, 0}, 4);
      wait(1000);
    }
    read({0x3C, 0, 0, 0}, 4);
  }
  void page(uint8_t code, const uint8_t* data) {
    std::vector<uint8_t> command = {code, 0, 0, 0x01};
    command.insert(command.end(), data, data + 16);
    out(command);
  }
  // Second part.
  void e3_in(uint16_t value, uint16_t index, uint16_t length) {
    seq.push_back(Sim::vnt_in_request(0xE3, value, index, length));
  }
  void command(uint8_t code1, uint8_t code2) {
    e3_in(static_cast<uint16_t>(code2 << 8 | code1), 0xA2, 1);
  }
  void commands(std::initializer_list<std::pair<uint8_t, uint8_t>> codes) {
    for (const auto& [a, b] : codes) command(a, b);
  }
  void status() {
    command(65, 5);
    e3_in(4 << 8, 0xA3, 4);
  }
};

Fuse_Text machxo2_text(int rows) {
  Fuse_Text t;
  t.device_name = "LCMXO2-256HC-4SG48C";
  t.rows = fuse_rows(rows, 77);
  t.feature_row = std::string(64, '0');
  t.feature_row[3] = t.feature_row[40] = '1';
  t.feature_bits = "0000010001100000";
  return t;
}

// The MachXO2 programming of `bin` on a device that shows busy `busy_after_erase` times.
std::vector<std::string> machxo2_requests(const CLatticeBin& bin, bool feature_differs,
                                          int busy_after_erase) {
  Requests r;
  r.out({0x74, 0x08, 0x00});
  r.read({0xE7, 0, 0, 0}, 8);
  r.read({0xFB, 0, 0, 0}, 2);
  r.out({0x0E, 0x0C, 0, 0});
  r.wait(1000000);
  r.poll(busy_after_erase);
  const int config = bin.ConfigByteCount() / 16, user = bin.UserFlashByteCount() / 16;
  r.out({0x46, 0, 0, 0});
  for (int p = 0; p < config; ++p) {
    r.page(0x70, bin.ConfigData() + 16 * p);
    r.wait(200);
    r.poll(0);
  }
  r.out({0x46, 0, 0, 0});
  for (int p = 0; p < config; ++p) r.read({0x73, 0, 0, 0x01}, 16);
  r.out({0x47, 0, 0, 0});
  for (int p = 0; p < user; ++p) {
    r.page(0xC9, bin.UserFlashData() + 16 * p);
    r.wait(200);
    r.poll(0);
  }
  r.out({0x47, 0, 0, 0});
  for (int p = 0; p < user; ++p) r.read({0xCA, 0, 0, 0x01}, 16);
  r.out({0x5E, 0, 0, 0});
  r.wait(10000);
  r.out({0xCE, 0, 0, 0});
  r.wait(2000);
  r.read({0x3C, 0, 0, 0}, 4);
  if (feature_differs) {
    r.out({0x26, 0, 0});
    r.out({0xC6, 0x08, 0});
    std::vector<uint8_t> row = {0xE4, 0, 0, 0};
    row.insert(row.end(), bin.FeatureRow(), bin.FeatureRow() + 8);
    r.out(row);
    r.wait(200);
    std::vector<uint8_t> bits = {0xF8, 0, 0, 0};
    bits.insert(bits.end(), bin.FeatureBits(), bin.FeatureBits() + 2);
    r.out(bits);
    r.wait(200);
    r.poll(0);
  } else {
    r.out({0x26, 0, 0});
    r.out({0x79, 0, 0});
    r.wait(10000);
    r.read({0x3C, 0, 0, 0}, 4);
  }
  return r.seq;
}

std::vector<std::string> failure_tail() {
  Requests r;
  r.out({0x26, 0, 0});
  r.out({0xFF});
  return r.seq;
}

void expect_same_requests(const std::vector<std::string>& got,
                          const std::vector<std::string>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "request " << i;
}

std::string machxo2_file(const Fuse_Text& fuse) {
  const std::string text = fuse.text();
  return file_of({element(3, std::vector<uint8_t>(text.begin(), text.end()))}).write("fpga.upg");
}

}  // namespace

TEST(Vnt_Upgrade_Parts, machxo2_programming_with_a_new_feature_row) {
  // 575 configuration pages and two user-flash pages of the LCMXO2-256.
  const Fuse_Text fuse = machxo2_text(577);
  const std::string text = fuse.text();
  const CLatticeBin bin(text.data(), static_cast<int>(text.size()));
  ASSERT_TRUE(bin.IsParsed());
  ASSERT_EQ(bin.UserFlashByteCount(), 32);
  Camera cam = camera(0x1201);
  auto& parts = cam.hw->upgrade_parts;
  ASSERT_EQ(cam.upgrade(machxo2_file(fuse)), 0);
  expect_same_requests(parts.requests(), machxo2_requests(bin, true, 2));
  // The device holds the file.
  ASSERT_EQ(parts.machxo2.config.size(), 575u);
  ASSERT_EQ(parts.machxo2.user_flash.size(), 2u);
  for (size_t p = 0; p < 575; ++p)
    ASSERT_EQ(parts.machxo2.config[p], fuse_bytes(fuse.rows[p])) << p;
  EXPECT_EQ(parts.machxo2.user_flash[1], fuse_bytes(fuse.rows[576]));
  EXPECT_EQ(0, std::memcmp(parts.machxo2.feature_row, bin.FeatureRow(), 8));
  EXPECT_EQ(0, std::memcmp(parts.machxo2.feature_bits, bin.FeatureBits(), 2));
  EXPECT_TRUE(parts.machxo2.done);
  // Progress by pages handled, programmed and verified.
  EXPECT_EQ(cam.progress.front(), 0);
  EXPECT_EQ(cam.progress[cam.progress.size() - 2], 99);
  EXPECT_EQ(cam.progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(cam.progress.begin(), cam.progress.end()));
  EXPECT_GT(cam.progress.size(), 90u);
}

TEST(Vnt_Upgrade_Parts, machxo2_programming_that_keeps_the_feature_row) {
  const Fuse_Text fuse = machxo2_text(40);
  const std::string text = fuse.text();
  const CLatticeBin bin(text.data(), static_cast<int>(text.size()));
  Camera cam = camera(0x1201);
  auto& parts = cam.hw->upgrade_parts;
  std::memcpy(parts.machxo2.feature_row, bin.FeatureRow(), 8);
  std::memcpy(parts.machxo2.feature_bits, bin.FeatureBits(), 2);
  parts.machxo2.busy_polls_after_erase = 0;
  ASSERT_EQ(cam.upgrade(machxo2_file(fuse)), 0);
  expect_same_requests(parts.requests(), machxo2_requests(bin, false, 0));
  EXPECT_TRUE(parts.machxo2.refreshed);
}

TEST(Vnt_Upgrade_Parts, machxo2_failures_leave_programming_and_give_55) {
  const Fuse_Text fuse = machxo2_text(40);
  struct Case {
    const char* name;
    std::function<void(Sim::Sim_Vnt_Upgrade_Parts&)> fault;
  };
  const Case cases[] = {
      {"page read back differs", [](auto& p) { p.machxo2.corrupt_config_page = 17; }},
      {"fail bit after the erase", [](auto& p) { p.machxo2.fail_after_erase = true; }},
      {"busy for too long", [](auto& p) { p.machxo2.busy_polls_after_erase = 20000; }},
      {"answers without the read marker", [](auto& p) { p.machxo2.bad_read_marker = true; }},
      {"the bridge fails", [](auto& p) { p.fail_request_number = 30; }},
      // The feature row did not take: no upgrade is reported.
      {"fail bit after the feature bits", [](auto& p) { p.machxo2.feature_program_fails = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera cam = camera(0x1201);
    auto& parts = cam.hw->upgrade_parts;
    c.fault(parts);
    EXPECT_EQ(cam.upgrade(machxo2_file(fuse)), -55);
    const auto requests = parts.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(requests.end() - 2, requests.end()), failure_tail());
    EXPECT_NE(cam.progress.back(), 100);
  }
  // A page that reads back wrong stops the verification there.
  Camera cam = camera(0x1201);
  cam.hw->upgrade_parts.machxo2.corrupt_config_page = 17;
  cam.upgrade(machxo2_file(fuse));
  const auto requests = cam.hw->upgrade_parts.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(),
                       Sim::vnt_out_request(0xD4, 0x40, 0, {0x73, 0, 0, 0x01})),
            18);
  EXPECT_EQ(std::count(requests.begin(), requests.end(),
                       Sim::vnt_out_request(0xD4, 0x40, 1, {0x47, 0, 0, 0})),
            0);
}

namespace {

// The second part's programming of `payload` on a part whose flag comes up after `polls`
// status reads.
std::vector<std::string> second_part_requests(const std::vector<uint8_t>& payload, bool flagged,
                                              int polls) {
  Requests r;
  r.e3_in(0, 0xA0, 1);
  r.status();
  if (flagged) {
    r.commands({{21, 5}, {5, 5}, {2, 5}});
    r.wait(10000);
    r.commands({{9, 5}, {2, 5}, {58, 5}, {2, 5}});
  }
  r.commands({{21, 5}, {117, 5}});
  r.e3_in(0, 0xA4, 1);
  r.commands({{58, 5}, {2, 5}, {60, 5}, {2, 5}});
  r.wait(500000);
  r.status();
  r.command(21, 5);
  const size_t words = payload.size() / 4;
  size_t taken = 0;
  uint32_t offset = 0;
  do {
    r.wait(1000);
    r.commands({{21, 8}, {113, 200}});
    r.seq.push_back(Sim::vnt_out_request(
        0xE3, 200 << 8, 0xA3,
        {uint8_t(offset >> 24), uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset)}));
    std::vector<uint8_t> block;
    for (int w = 0; w < 64; ++w) {
      uint8_t word[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      if (offset == 0 && w == 0) {
        std::memcpy(word, "N1WG", 4);
      } else if (taken < words) {
        // A little-endian payload word, sent big-endian.
        for (int i = 0; i < 4; ++i) word[i] = payload[4 * taken + 3 - static_cast<size_t>(i)];
        ++taken;
      }
      block.insert(block.end(), word, word + 4);
    }
    r.seq.push_back(Sim::vnt_out_request(0xE3, 26 << 8, 0xA3, block));
    offset += 64;
  } while (taken < words);
  r.commands({{58, 5}, {2, 5}});
  r.wait(100000);
  r.commands({{60, 5}, {2, 5}});
  for (int i = 0; i < polls; ++i) {
    r.wait(100000);
    r.status();
  }
  r.e3_in(0, 0xA1, 1);
  return r.seq;
}

}  // namespace

TEST(Vnt_Upgrade_Parts, second_part_programming) {
  const auto payload = pattern_bytes(302, 21);  // 75 words and a tail of 2 bytes
  for (const bool flagged : {false, true}) {
    SCOPED_TRACE(flagged);
    Camera cam = camera(0x1201);
    auto& parts = cam.hw->upgrade_parts;
    parts.second.starts_flagged = flagged;
    ASSERT_EQ(cam.upgrade(file_of({element(4, payload)}).write("second.upg")), 0);
    expect_same_requests(parts.requests(), second_part_requests(payload, flagged, 3));
    // Two blocks: the marker and 63 words, then 12 words and the filling.
    ASSERT_EQ(parts.second.blocks.size(), 2u);
    EXPECT_EQ(parts.second.blocks.count(0), 1u);
    EXPECT_EQ(parts.second.blocks.count(64), 1u);
    const auto& last = parts.second.blocks[64];
    EXPECT_EQ(last[11 * 4 + 3], payload[74 * 4]);
    EXPECT_EQ(std::vector<uint8_t>(last.begin() + 12 * 4, last.end()),
              std::vector<uint8_t>(52 * 4, 0xFF));
    EXPECT_EQ(cam.progress, (std::vector<int>{0, 82, 99, 100}));
  }
}

TEST(Vnt_Upgrade_Parts, second_part_failures_give_55) {
  struct Case {
    const char* name;
    std::function<void(Sim::Sim_Vnt_Second_Part&)> fault;
  };
  const Case cases[] = {
      {"still flagged after the preparation", [](auto& s) { s.prepare_stays_flagged = true; }},
      {"never done", [](auto& s) { s.flag_after_polls = -1; }},
      {"a refused command", [](auto& s) { s.failing_command = 113; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera cam = camera(0x1201);
    auto& parts = cam.hw->upgrade_parts;
    c.fault(parts.second);
    EXPECT_EQ(cam.upgrade(file_of({element(4, pattern_bytes(64, 2))}).write("second.upg")), -55);
    // The part is always released at the end.
    const auto requests = parts.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), Sim::vnt_in_request(0xE3, 0, 0xA1, 1));
  }
  // Twenty status polls, then the run gives up.
  Camera cam = camera(0x1201);
  cam.hw->upgrade_parts.second.flag_after_polls = -1;
  cam.upgrade(file_of({element(4, pattern_bytes(64, 2))}).write("second.upg"));
  const auto requests = cam.hw->upgrade_parts.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), Sim::vnt_wait(100000)), 21);
}

TEST(Vnt_Upgrade_Parts, all_element_kinds_of_a_usb2_camera_in_one_file) {
  const Fuse_Text fuse = machxo2_text(10);
  const std::string text = fuse.text();
  const auto firmware = pattern_bytes(2000, 31);
  Camera cam = camera(0x1201);
  ASSERT_EQ(cam.upgrade(file_of({element(1, firmware),
                                 element(3, std::vector<uint8_t>(text.begin(), text.end())),
                                 element(4, pattern_bytes(1000, 32))})
                            .write("usb2.upg")),
            0);
  EXPECT_EQ(cam.hw->eeprom_bytes(0, firmware.size()), firmware);
  EXPECT_EQ(cam.hw->upgrade_parts.machxo2.config.size(), 10u);
  EXPECT_EQ(cam.hw->upgrade_parts.second.blocks.size(), 4u);
  EXPECT_TRUE(std::is_sorted(cam.progress.begin(), cam.progress.end()));
  EXPECT_EQ(cam.progress.back(), 100);
}

TEST(Vnt_Upgrade_Session, a_session_upgrades_its_camera) {
  Rig_Options options;
  options.block.set_i32(prop::board_code, kBoard);
  Session_Rig rig(options);
  ASSERT_EQ(rig.open_status, 0);
  const auto payload = pattern_bytes(3000, 9);
  std::vector<int> progress;
  const std::string path = file_of({element(2, payload)}).write("session.upg");
  EXPECT_EQ(rig.session->CameraUpgradeFirmware(path.c_str(), &record_progress, &progress), 0);
  EXPECT_EQ(rig.hw().flash_bytes(0x20000, payload.size()), payload);
  EXPECT_EQ(progress.back(), 100);
}
