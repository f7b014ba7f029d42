// Sensor temperature from every source over simulated reply bytes: the digital sensor, the
// thermistor through an 8-bit and a 12-bit ADC with the resistance table, the TMP451 chip and
// the model's own reading; a failed or empty reading keeps the last value.

#include <cmath>
#include <string>

#include "Ktr_Model_Test.h"
#include "sdk/ktr/Ktr_Thermistor_Table.h"
#include "support/Log_Capture.h"

namespace {

class Ktr_Temperature_Test : public Ktr_Model_Test {
 protected:
  void with_source(int source) { open_model({.temp_source = source}); }
  // Reply bytes of the ADC for a 12-bit reading.
  void adc(int reading) {
    camera.temperature_adc = {static_cast<uint8_t>((reading & 0x0F) << 4),
                              static_cast<uint8_t>(reading >> 4)};
  }
};

TEST(Ktr_Thermistor_Table, ANtcCurveFallingStrictlyThroughItsKnownRows) {
  const auto& table = Ktr::kThermistorTable;
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].temperature_c, -50 + static_cast<int>(i));
    if (i > 0) {
      EXPECT_LT(table[i].resistance_kohm, table[i - 1].resistance_kohm) << i;
    }
  }
  for (const auto& [t, r] : {std::pair{-50, 505.7038}, {-49, 480.707}, {-20, 97.6037},
                            {0, 32.7421}, {25, 10.0}, {60, 2.4755}, {100, 0.6727}, {113, 0.4654}})
    EXPECT_DOUBLE_EQ(table[static_cast<size_t>(t + 50)].resistance_kohm, r) << t;
}

TEST_F(Ktr_Temperature_Test, TheDigitalSensorReadsTwelveSignedBits) {
  with_source(0);
  struct Case {
    uint8_t b0, b1;
    float celsius;
  };
  for (const Case c : {Case{0x40, 0x19, 25.25f}, Case{0x00, 0xFF, -1.0f}, Case{0x10, 0x00, 0.0625f},
                       Case{0xF0, 0x7F, 127.9375f}, Case{0x00, 0x80, -128.0f}}) {
    camera.temperature_tmp451 = {c.b0, c.b1};
    EXPECT_FLOAT_EQ(model->GetTemperature(), c.celsius) << int(c.b0) << " " << int(c.b1);
    EXPECT_FLOAT_EQ(model->fTemperature, c.celsius);
  }
  // Both bytes 0, or no answer: the last value stays.
  camera.temperature_tmp451 = {0x00, 0x00};
  EXPECT_FLOAT_EQ(model->GetTemperature(), -128.0f);
  camera.temperature_tmp451 = {0x40, 0x19};
  camera.faults.push_back({.request = 0xB3, .times = -1});
  EXPECT_FLOAT_EQ(model->GetTemperature(), -128.0f);
  EXPECT_FLOAT_EQ(model->ReadTemperature(), -128.0f);
}

TEST_F(Ktr_Temperature_Test, AFreshCameraThatNeverAnsweredReportsZero) {
  camera.faults.push_back({.request = 0xB3, .times = -1});
  with_source(0);
  EXPECT_FLOAT_EQ(model->GetTemperature(), 0.0f);
}

TEST_F(Ktr_Temperature_Test, TheTwelveBitThermistorGoesThroughTheTable) {
  with_source(2);
  adc(2048);  // R = 10 kilo-ohms
  EXPECT_FLOAT_EQ(model->GetTemperature(), 25.0f);
  EXPECT_FLOAT_EQ(model->fThermistorTemp, 25.0f);
  // Between two rows: linear in the resistance.
  const auto& t = Ktr::kThermistorTable;
  for (const int a : {1000, 3000, 3500, 400}) {
    adc(a);
    const double r = static_cast<float>(a * 10.0 / (4096 - a));
    size_t i = 1;
    while (i < t.size() && !(r <= t[i - 1].resistance_kohm && r >= t[i].resistance_kohm)) ++i;
    ASSERT_LT(i, t.size());
    const double expected = t[i - 1].temperature_c + (r - t[i - 1].resistance_kohm) /
                                                         (t[i].resistance_kohm - t[i - 1].resistance_kohm);
    EXPECT_NEAR(model->GetTemperature(), expected, 1e-4) << a;
  }
  // A reading of 0 (a shorted or silent thermistor) is outside the table: the last value.
  adc(2048);
  model->GetTemperature();
  adc(0);
  EXPECT_FLOAT_EQ(model->GetTemperature(), 25.0f);
  // So is an open one, far above the first row, and an unanswered request.
  adc(4095);
  EXPECT_FLOAT_EQ(model->GetTemperature(), 25.0f);
  adc(1000);
  camera.faults.push_back({.request = 0xC7, .times = -1});
  EXPECT_FLOAT_EQ(model->GetTemperature(), 25.0f);
}

TEST_F(Ktr_Temperature_Test, TheEightBitThermistorKeepsTheLowByteAgainst256) {
  with_source(1);
  adc(0x180);  // a = 0x80 of 256: R = 10
  EXPECT_FLOAT_EQ(model->GetTemperature(), 25.0f);
  adc(0x1FF);  // a = 255: R = 2550, above the table
  EXPECT_FLOAT_EQ(model->GetTemperature(), 25.0f);
  // The first interval of the table: -50 to -49 degrees.
  adc(249);  // R = 2490 / 7 = 355.7: inside the table, near -43
  const float t = model->GetTemperature();
  EXPECT_GT(t, -45.0f);
  EXPECT_LT(t, -42.0f);
}

TEST_F(Ktr_Temperature_Test, TheFirstIntervalOfTheTable) {
  with_source(2);
  // R = a x 10 / (4096 - a) = 493.2: the midpoint of the -50 and -49 rows.
  const int a = static_cast<int>(std::lround(4096 * 493.2054 / 503.2054));
  adc(a);
  const double r = static_cast<float>(a * 10.0 / (4096 - a));
  const double expected = -50 + (r - 505.7038) / (480.707 - 505.7038);
  EXPECT_NEAR(model->GetTemperature(), expected, 1e-4);
}

TEST_F(Ktr_Temperature_Test, TheTmp451ReadsWholeDegreesAndSixteenths) {
  with_source(3);
  camera.temperature_tmp451 = {0x08, 0x1E};
  {
    Dbg_Capture log;
    EXPECT_FLOAT_EQ(model->GetTemperature(), 30.5f);
    // The reading's own line, once: the ring buffer's filler of the open camera may write its
    // start-up line (with no line end) into the same capture.
    const std::string text = log.take();
    EXPECT_EQ(count_of(text, "[GetTMP451Temp]"), 1u) << text;
    EXPECT_EQ(count_of(text, "[GetTMP451Temp]: Temp:30.50.\n"), 1u) << text;
  }
  camera.temperature_tmp451 = {0x00, 0x00};  // a real 0 degrees
  EXPECT_FLOAT_EQ(model->GetTemperature(), 0.0f);
  camera.temperature_tmp451 = {0x0F, 0x05};
  EXPECT_FLOAT_EQ(model->GetTemperature(), 5.9375f);
  camera.faults.push_back({.request = 0xB3, .times = -1});
  EXPECT_FLOAT_EQ(model->GetTemperature(), 5.9375f);
}

TEST_F(Ktr_Temperature_Test, TheModelsOwnReading) {
  with_source(4);
  model->inside_temperature = 41.5f;
  camera.clear_log();
  EXPECT_FLOAT_EQ(model->GetTemperature(), 41.5f);
  EXPECT_FLOAT_EQ(model->fTemperature, 41.5f);
  EXPECT_TRUE(camera.requests.empty());
}

TEST_F(Ktr_Temperature_Test, AnUnknownSourceReadsTheDigitalSensor) {
  with_source(9);
  camera.temperature_tmp451 = {0x40, 0x19};
  EXPECT_FLOAT_EQ(model->GetTemperature(), 25.25f);
}

}  // namespace
