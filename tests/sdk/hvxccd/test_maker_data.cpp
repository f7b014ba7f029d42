// The pattern of maker data the models hold as far as it is known: unknown rows are never
// sent, a sequence through an auto-incrementing port goes whole or not at all (and says so),
// and an identity check looks at the given bytes only.

#include <string>
#include <utility>
#include <vector>

#include "Hvx_Test_Support.h"
#include "sdk/hvxccd/src/hvxccd_maker_data.h"

namespace {

struct Register_Write {
  uint16_t reg, value;
};

class Hvx_Maker_Data : public ::testing::Test {
 protected:
  Hvx_Maker_Data() { gl_msgEnable = 0; }
  Log_Lines log;
  std::vector<std::pair<uint16_t, uint16_t>> sent;
  int fail_at = -1;  // the write (by count) that answers -9
  auto sender() {
    return [this](const Register_Write& w) {
      const bool fails = static_cast<int>(sent.size()) == fail_at;
      sent.emplace_back(w.reg, w.value);
      return fails ? -9 : 0;
    };
  }
};

constexpr Maker_Row<Register_Write> kTable[] = {
    given(Register_Write{0x3012, 5}), unknown<Register_Write>(), given(Register_Write{0x3014, 7}),
    unknown<Register_Write>(), given(Register_Write{0x301A, 0x10DC})};

TEST_F(Hvx_Maker_Data, KnownRowsGoOutInOrderAndUnknownOnesNever) {
  EXPECT_EQ(unknown_rows<Register_Write>(kTable), 2u);
  EXPECT_EQ(send_known_rows<Register_Write>(kTable, sender()), 0);
  EXPECT_EQ(sent, (std::vector<std::pair<uint16_t, uint16_t>>{{0x3012, 5}, {0x3014, 7}, {0x301A, 0x10DC}}));
  sent.clear();
  fail_at = 1;
  EXPECT_EQ(send_known_rows<Register_Write>(kTable, sender()), -9) << "the first failure ends it";
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(Hvx_Maker_Data, ASequenceWithAnUnknownWordIsNotSentAtAll) {
  const Sequence_Upload skipped = send_sequence<Register_Write>(kTable, sender(), "MODEL.CPP", "InitCmos", "sequencer");
  EXPECT_TRUE(skipped.skipped);
  EXPECT_EQ(skipped.error, 0);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(log.has("HVXCCD|MODEL.CPP|InitCmos|sequencer not sent: 2 of 5 words unknown"));

  constexpr Maker_Row<Register_Write> whole[] = {given(Register_Write{1, 2}), given(Register_Write{3, 4})};
  log.clear();
  const Sequence_Upload done = send_sequence<Register_Write>(whole, sender(), "MODEL.CPP", "InitCmos", "sequencer");
  EXPECT_FALSE(done.skipped);
  EXPECT_EQ(done.error, 0);
  EXPECT_EQ(sent, (std::vector<std::pair<uint16_t, uint16_t>>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(log.lines().empty());
  sent.clear();
  fail_at = 0;
  EXPECT_EQ(send_sequence<Register_Write>(whole, sender(), "MODEL.CPP", "InitCmos", "sequencer").error, -9);
}

TEST_F(Hvx_Maker_Data, AnIdentityCheckComparesTheGivenBytesOnly) {
  constexpr Maker_Row<uint8_t> identity[] = {given<uint8_t>(0x16), unknown<uint8_t>(), given<uint8_t>(0x18),
                                             unknown<uint8_t>()};
  const uint8_t camera[] = {0x16, 0xAB, 0x18, 0xCD};
  EXPECT_TRUE(identity_matches(identity, camera));
  const uint8_t other[] = {0x16, 0xAB, 0x19, 0xCD};
  EXPECT_FALSE(identity_matches(identity, other));
  const uint8_t short_read[] = {0x16, 0};
  EXPECT_FALSE(identity_matches(identity, short_read)) << "a given byte the camera did not send";
  const uint8_t up_to_known[] = {0x16, 0, 0x18};
  EXPECT_TRUE(identity_matches(identity, up_to_known)) << "the unknown last byte need not come";
}

}  // namespace
