// The PYTHON sensor base over the simulated camera's 16-bit sensor registers: the writes of
// each fixed step, the registers after power-up and power-down, and both sequencer uploads
// with their mode bits, pointer fields and program words.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ktr_Test_Support.h"
#include "sdk/ktr/Ktr_Python_Sequencer.h"
#include "sim/Sim_Ktr_Model.h"

namespace {

using Sim::CCameraSimPythonModel;

// Each test starts with the model opened and an empty request log, so writes() returns just what
// the test itself caused. Tests preset sensor16 directly and read it back through field().
class Ktr_Python_Test : public ::testing::Test {
 protected:
  Ktr_Python_Test() : seam_(bus) {
    bus.plug(camera);
    model = std::make_unique<CCameraSimPythonModel>();
    EXPECT_TRUE(model->OpenCamera(1));
    camera.clear_log();
  }
  ~Ktr_Python_Test() override {
    // The model goes first: as a member it would otherwise outlive this body, and a handle it
    // still held would be counted as open.
    model.reset();
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
  }

  struct Write {
    int reg, value;
    bool operator==(const Write&) const = default;
  };
  // The whole-register writes sent (a bit-field write ends in one), in order.
  std::vector<Write> writes() const {
    std::vector<Write> out;
    // In a 0xA6 request the setup value carries the register number and the setup index carries
    // the word written to it.
    for (const auto& r : camera.requests_of(0xA6)) out.push_back({r.setup.value, r.setup.index});
    return out;
  }
  int field(int reg, int first, int last) const {
    // Both bit numbers are inclusive: field(220, 8, 14) shifts right by 8 and masks with (1 << 7)
    // - 1 = 127.
    return (camera.sensor16[static_cast<size_t>(reg)] >> first) & ((1 << (last - first + 1)) - 1);
  }
  // Position of the first write to `reg` (from `from` on); -1 when none.
  static int position(const std::vector<Write>& w, int reg, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < w.size(); ++i)
      if (w[i].reg == reg) return static_cast<int>(i);
    return -1;
  }

  // Declaration order matters: members are destroyed in reverse, so the bus and camera outlive the
  // override and the model that use them, and the bus exists when seam_ is built from it.
  Sim::Sim_Usb_Bus bus;
  Sim::SimKtrCamera camera;

 private:
  Orvix::Usb_Library_Override seam_;

 protected:
  std::unique_ptr<CCameraSimPythonModel> model;
};

TEST_F(Ktr_Python_Test, EachStepWritesItsFixedNumberOfRegisters) {
  const struct {
    const char* step;
    std::function<void(CCameraSimPythonModel&)> run;
    size_t writes;
  } steps[] = {
      {"SetClockRegs", &CCameraSimPythonModel::SetClockRegs, 3},
      {"EnableClockMgmt1", &CCameraSimPythonModel::EnableClockMgmt1, 21},
      {"EnableClockMgmt2", &CCameraSimPythonModel::EnableClockMgmt2, 4},
      {"RequiredRegUpload", &CCameraSimPythonModel::RequiredRegUpload, 47},
      {"SoftPowerUp", &CCameraSimPythonModel::SoftPowerUp, 15},
      {"SoftPowerDown", &CCameraSimPythonModel::SoftPowerDown, 16},
      {"UploadSequencer1", &CCameraSimPythonModel::UploadSequencer1, 116},
      {"UploadSequencer2", &CCameraSimPythonModel::UploadSequencer2, 120},
      {"EnableSequencer", &CCameraSimPythonModel::EnableSequencer, 1},
      {"DisableSequencer", &CCameraSimPythonModel::DisableSequencer, 1},
  };
  for (const auto& s : steps) {
    camera.clear_log();
    s.run(*model);
    // Reads made by bit-field writes are not counted here, since writes() picks out 0xA6 requests
    // and reads go out as 0xA7.
    EXPECT_EQ(writes().size(), s.writes) << s.step;
  }
  camera.clear_log();
  model->SetClockRegs();
  EXPECT_EQ(writes(), (std::vector<Write>{{8, 153}, {9, 9}, {10, 2457}}));
  EXPECT_TRUE(camera.requests_of(0xA7).empty());  // whole registers: no reads
  // 32[12..14] is written first 0, then 2.
  camera.sensor16[32] = 0;
  camera.clear_log();
  model->EnableClockMgmt1();
  const std::vector<Write> w = writes();
  // The nested searches step past two earlier writes of register 32 and land on the third; the
  // entry right after it must carry the 2.
  const int first = position(w, 32, position(w, 32, position(w, 32) + 1) + 1);
  ASSERT_GE(first, 0);
  EXPECT_EQ((w[static_cast<size_t>(first)].value >> 12) & 7, 0);
  EXPECT_EQ((w[static_cast<size_t>(first) + 1].value >> 12) & 7, 2);
}

TEST_F(Ktr_Python_Test, PowerDownUndoesPowerUpAndLeavesOtherBitsAlone) {
  // The presets fill the neighbouring bits with ones, so a step that wrote whole registers instead
  // of its own bits would be noticed. Register 192 starts with bit 0 set to show it being cleared.
  camera.sensor16[112] = 0xFFF8;
  camera.sensor16[10] = 0xF000;
  camera.sensor16[192] = 0x0001;
  model->SoftPowerUp();
  EXPECT_EQ(camera.sensor16[112], 0xFFFF);
  EXPECT_EQ(camera.sensor16[10], 0xF000);
  EXPECT_EQ(field(40, 0, 2), 3);
  camera.clear_log();
  model->SoftPowerDown();
  EXPECT_EQ(writes().front(), (Write{192, 0}));  // the sequencer first
  EXPECT_EQ(camera.sensor16[112], 0xFFF8);
  // Power-down puts 0x999 back in the low twelve bits, the 2457 that SetClockRegs writes, and
  // keeps the preset top four.
  EXPECT_EQ(camera.sensor16[10], 0xF999);
  for (const auto& [reg, first, last] : {std::tuple{32, 0, 0}, {64, 0, 0}, {72, 0, 2}, {42, 0, 1},
                                         {40, 0, 2}, {48, 0, 0}})
    EXPECT_EQ(field(reg, first, last), 0) << reg;
}

TEST_F(Ktr_Python_Test, BothSequencerUploadsSetTheirModeBitsPointersAndWords) {
  const struct {
    bool high_speed;
    // The pointers are, in order, 219[0..6], 220[0..6], 220[8..14], 221[0..6] and 222[0..6]. The
    // last register holds the final program word.
    int mode_bit, pointers[5], last_register;
  } variants[] = {{false, 0, {32, 40, 57, 74, 74}, 474}, {true, 1, {32, 40, 58, 77, 77}, 478}};
  for (const auto& v : variants) {
    SCOPED_TRACE(v.high_speed);
    // Starting from all ones proves that the upload itself clears the enable bits and the pointer
    // in 216, rather than finding them zero.
    camera.sensor16[192] = 0xFFFF;
    camera.sensor16[194] = 0xFFFF;
    camera.sensor16[216] = 0x7F;
    camera.clear_log();
    if (v.high_speed)
      model->UploadSequencer2();
    else
      model->UploadSequencer1();
    EXPECT_EQ(field(192, 0, 1), 0);  // the sequencer is left off
    EXPECT_EQ(field(194, 0, 1), 0);
    EXPECT_EQ(field(192, 2, 2), v.mode_bit);
    EXPECT_EQ(field(192, 3, 3), v.mode_bit);
    EXPECT_EQ(field(204, 0, 4), v.high_speed ? 1 : 3);
    EXPECT_EQ(field(65, 4, 7), v.high_speed ? 2 : 8);
    EXPECT_EQ(field(216, 0, 6), 0);
    EXPECT_EQ(field(219, 0, 6), v.pointers[0]);
    EXPECT_EQ(field(220, 0, 6), v.pointers[1]);
    EXPECT_EQ(field(220, 8, 14), v.pointers[2]);
    EXPECT_EQ(field(221, 0, 6), v.pointers[3]);
    EXPECT_EQ(field(222, 0, 6), v.pointers[4]);

    const Ktr::Python_Sequencer_Program& program = Ktr::python_sequencer(v.high_speed);
    // Program words start at register 384, so 384 to 474 makes 91 words and 384 to 478 makes 95.
    EXPECT_EQ(program.count, v.last_register - 383);
    for (int i = 0; i < program.count; ++i)
      EXPECT_EQ(camera.sensor16[static_cast<size_t>(384 + i)], program.words[i]) << 384 + i;
    // The loop compares the registers with the same table the upload is expected to use; these
    // literals also pin the table's own contents.
    EXPECT_EQ(camera.sensor16[384], 51200);
    EXPECT_EQ(camera.sensor16[389], 63490);
    EXPECT_EQ(camera.sensor16[static_cast<size_t>(v.last_register) - 2], 4276);
    EXPECT_EQ(camera.sensor16[static_cast<size_t>(v.last_register) - 1], 177);
    EXPECT_EQ(camera.sensor16[static_cast<size_t>(v.last_register)], 48);

    // Each pointer follows the words before the part it points at; the mode group follows 219.
    const std::vector<Write> w = writes();
    // Register 216 is written right after word 31 (415 - 384), and 219 right after word 39.
    EXPECT_EQ(position(w, 216), position(w, 415) + 1);
    EXPECT_EQ(position(w, 219), position(w, 423) + 1);
    EXPECT_EQ(w[static_cast<size_t>(position(w, 219)) + 1].reg, 192);
    // Exactly four writes, beginning with register 192, stand between the write of 219 and word
    // 40.
    EXPECT_EQ(position(w, 424), position(w, 219) + 5);
    // For the normal program this is register 384 + 57 - 1 = 440, for the high-speed one 441; the
    // first write of 220 comes straight after.
    EXPECT_EQ(position(w, 220), position(w, 384 + v.pointers[2] - 1) + 1);
    EXPECT_EQ(position(w, 221), static_cast<int>(w.size()) - 2);
    EXPECT_EQ(position(w, 222), static_cast<int>(w.size()) - 1);
    EXPECT_EQ(position(w, v.last_register), static_cast<int>(w.size()) - 3);
  }
  // The two programs share their first 41 and last 7 words.
  const auto& normal = Ktr::kPythonSequencerNormal;
  const auto& fast = Ktr::kPythonSequencerHighSpeed;
  EXPECT_TRUE(std::equal(normal.begin(), normal.begin() + Ktr::kSequencerSharedHead, fast.begin()));
  // The tails are aligned from the end because the lengths differ: words 84 to 90 of the normal
  // program match words 88 to 94 of the other.
  EXPECT_TRUE(std::equal(normal.end() - Ktr::kSequencerSharedTail, normal.end(),
                         fast.end() - Ktr::kSequencerSharedTail));
}

TEST_F(Ktr_Python_Test, TheModelBringsTheSensorUpAndDownInOrder) {
  ASSERT_TRUE(model->InitCamera());
  std::vector<Write> w = writes();
  // A lower bound of 206 writes, the sum of the step counts from SetClockRegs to SoftPowerUp plus
  // UploadSequencer1.
  ASSERT_GE(w.size(), 3u + 21 + 4 + 47 + 15 + 116);
  EXPECT_EQ(w[0], (Write{8, 153}));
  EXPECT_EQ(field(112, 0, 2), 7);
  EXPECT_EQ(field(219, 0, 6), 32);
  EXPECT_EQ(field(220, 8, 14), 57);  // the normal readout
  camera.clear_log();
  model->EnableSequencer();
  EXPECT_EQ(field(192, 0, 0), 1);
  camera.clear_log();
  model->CloseCamera();
  w = writes();
  // Sixteen is SoftPowerDown's own count, so closing an open model writes the power-down sequence
  // and nothing besides.
  ASSERT_EQ(w.size(), 16u);
  // The expected value is the register's content after closing, so this also shows that no later
  // write changed 192.
  EXPECT_EQ(w.front(), (Write{192, camera.sensor16[192]}));
  EXPECT_EQ(field(192, 0, 0), 0);
  EXPECT_EQ(field(112, 0, 2), 0);
  EXPECT_FALSE(model->IsOpened());
  // Closed: nothing more is written.
  camera.clear_log();
  model->CloseCamera();
  EXPECT_TRUE(writes().empty());
}

}  // namespace
