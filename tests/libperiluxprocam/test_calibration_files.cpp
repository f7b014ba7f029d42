// Dark-field and flat-field correction data of the camera handle: captures armed only while
// streaming, files written and read back in a temporary folder (signature, header, planes),
// every refusal, the old data kept whole by a failed import, the change notices, and the data
// dropped when the frame geometry changes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: formats 0 (8-bit) and 2 (12-bit)

const uint8_t kDfcSignature[16] = {0x6C, 0x6A, 0x0A, 0xF6, 0x15, 0x51, 0xA8, 0x4E,
                                   0x9D, 0xB0, 0x30, 0x1F, 0x74, 0xBE, 0xBE, 0x7F};
const uint8_t kFfcSignature[16] = {0x16, 0x97, 0x9B, 0x19, 0x41, 0xA2, 0xE8, 0x4E,
                                   0xB1, 0x9F, 0x9F, 0xB4, 0xE9, 0x0F, 0xE5, 0x17};

int dfc_notices = 0, ffc_notices = 0;
void count_dfc(void*) { ++dfc_notices; }
void count_ffc(void*) { ++ffc_notices; }

std::vector<uint8_t> file_bytes(const std::string& path) {
  const std::string text = read_file(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class Zelcam_Calibration_Files : public Zelcam_Camera_Test {
 protected:
  void SetUp() override {
    dfc_notices = ffc_notices = 0;
    cam = open_camera(kColour12);
    cam.layer->dfc_notify = count_dfc;
    cam.layer->ffc_notify = count_ffc;
    cam.layer->GetFinalSize(&w, &h);
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = test_home() + "/calibration_" + test;
    ASSERT_TRUE(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
  }
  // Dark data of the 8-bit pipeline made valid, sample i = i mod 251.
  void make_dark() {
    auto& d = cam.layer->pipe8->darkField;
    d.dark.resize(size_t{w} * h);
    for (size_t i = 0; i < d.dark.size(); ++i) d.dark[i] = static_cast<uint8_t>(i % 251);
    d.ready = true;
  }
  void make_flat(zel::ImagePipeline8& p, size_t planes = 1) {
    auto& f = p.flatField;
    f.factors.resize(size_t{w} * h * planes);
    for (size_t i = 0; i < f.factors.size(); ++i) f.factors[i] = 60000u + static_cast<uint32_t>(i);
    f.ready = true;
  }
  Open_Camera cam;
  uint32_t w = 0, h = 0;
  std::string folder;
};

}  // namespace

TEST_F(Zelcam_Calibration_Files, dark_field_written_and_read_back) {
  ZelcamT* hh = cam.h;
  const std::string path = folder + "/dark.dfc";
  EXPECT_EQ(Zelcam_DfcExport(hh, path.c_str()), E_UNEXPECTED);  // no data yet
  make_dark();
  ASSERT_EQ(Zelcam_DfcExport(hh, path.c_str()), S_OK);
  const std::vector<uint8_t> bytes = file_bytes(path);
  ASSERT_EQ(bytes.size(), 25u + size_t{w} * h);
  EXPECT_EQ(std::memcmp(bytes.data(), kDfcSignature, 16), 0);
  EXPECT_EQ(u32_at(bytes, 16), w);
  EXPECT_EQ(u32_at(bytes, 20), h);
  EXPECT_EQ(bytes[24], 8);
  EXPECT_EQ(bytes[25 + 300], 300 % 251);
  keep_artefact(path, "zelcam.dfc");

  // Dropped, then read back: valid again, with one notice.
  ASSERT_EQ(cam.layer->PL_SetDfcStatus(-1), S_OK);
  dfc_notices = 0;
  EXPECT_EQ(Zelcam_DfcExport(hh, path.c_str()), E_UNEXPECTED);
  EXPECT_EQ(Zelcam_DfcImport(hh, path.c_str()), S_OK);
  EXPECT_EQ(dfc_notices, 1);
  const auto& d = cam.layer->pipe8->darkField;
  EXPECT_TRUE(d.ready);
  ASSERT_EQ(d.dark.size(), size_t{w} * h);
  EXPECT_EQ(d.dark[1000], 1000 % 251);
  // The same file again replaces the data quietly.
  EXPECT_EQ(Zelcam_DfcImport(hh, path.c_str()), S_FALSE);
  EXPECT_EQ(dfc_notices, 1);
  // With data the correction can be switched on.
  EXPECT_EQ(Zelcam_put_Option(hh, 29, 1), S_OK);
}

TEST_F(Zelcam_Calibration_Files, flat_field_factors_in_one_or_three_planes) {
  ZelcamT* hh = cam.h;
  zel::ImagePipeline8& p = *cam.layer->pipe8;
  const std::string path = folder + "/flat.ffc";
  make_flat(p);
  ASSERT_EQ(Zelcam_FfcExport(hh, path.c_str()), S_OK);
  std::vector<uint8_t> bytes = file_bytes(path);
  ASSERT_EQ(bytes.size(), 25u + size_t{w} * h * 4);
  EXPECT_EQ(std::memcmp(bytes.data(), kFfcSignature, 16), 0);
  EXPECT_EQ(u32_at(bytes, 25 + 4 * 7), 60007u);
  keep_artefact(path, "zelcam.ffc");
  p.flatField.factors.assign(p.flatField.factors.size(), 1);
  EXPECT_EQ(Zelcam_FfcImport(hh, path.c_str()), S_FALSE);  // data were valid
  EXPECT_EQ(p.flatField.factors[7], 60007u);
  EXPECT_EQ(ffc_notices, 0);

  // A three-channel pixel code keeps three planes.
  cam.layer->pixel_format = 6;
  const std::string three = folder + "/three.ffc";
  EXPECT_EQ(Zelcam_FfcExport(hh, three.c_str()), E_UNEXPECTED);  // one plane only
  make_flat(p, 3);
  ASSERT_EQ(Zelcam_FfcExport(hh, three.c_str()), S_OK);
  EXPECT_EQ(file_bytes(three).size(), 25u + size_t{w} * h * 4 * 3);
  EXPECT_EQ(Zelcam_FfcImport(hh, three.c_str()), S_FALSE);
  EXPECT_EQ(p.flatField.factors.size(), size_t{w} * h * 3);
  cam.layer->pixel_format = 0;
}

TEST_F(Zelcam_Calibration_Files, every_refusal_keeps_the_data_in_force) {
  ZelcamT* hh = cam.h;
  zel::ImagePipeline8& p = *cam.layer->pipe8;
  const std::string good = folder + "/good.dfc";
  make_dark();
  ASSERT_EQ(Zelcam_DfcExport(hh, good.c_str()), S_OK);
  const std::vector<uint8_t> bytes = file_bytes(good);
  const std::vector<uint8_t> before = p.darkField.dark;

  auto refused = [&](std::vector<uint8_t> file, const char* what) {
    const std::string path = folder + "/bad.dfc";
    write_bytes(path, file);
    EXPECT_EQ(Zelcam_DfcImport(hh, path.c_str()), E_INVALIDARG) << what;
    EXPECT_TRUE(p.darkField.ready) << what;
    EXPECT_EQ(p.darkField.dark, before) << what;
  };
  std::vector<uint8_t> other = bytes;
  other[16] ^= 0x02;  // another width
  refused(other, "width");
  other = bytes;
  other[20] ^= 0x02;
  refused(other, "height");
  other = bytes;
  other[24] = 12;  // a 12-bit file in the 8-bit pipeline
  refused(other, "depth");
  other = bytes;
  other[3] ^= 0xFF;
  refused(other, "signature");
  refused(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), "short header");
  other = bytes;
  std::fill(other.begin() + 25, other.end(), 0x77);
  other.resize(other.size() - 1);  // the plane one byte short
  refused(other, "short plane");
  // A flat-field file is not a dark-field file.
  make_flat(p);
  const std::string flat = folder + "/flat.ffc";
  ASSERT_EQ(Zelcam_FfcExport(hh, flat.c_str()), S_OK);
  EXPECT_EQ(Zelcam_DfcImport(hh, flat.c_str()), E_INVALIDARG);
  std::vector<uint8_t> short_flat = file_bytes(flat);
  short_flat.resize(short_flat.size() - 4);
  write_bytes(flat, short_flat);
  const std::vector<uint32_t> factors = p.flatField.factors;
  EXPECT_EQ(Zelcam_FfcImport(hh, flat.c_str()), E_INVALIDARG);
  EXPECT_EQ(p.flatField.factors, factors);

  // Paths that cannot be opened.
  EXPECT_EQ(Zelcam_DfcImport(hh, (folder + "/missing.dfc").c_str()), E_INVALIDARG);
  EXPECT_EQ(Zelcam_DfcExport(hh, (folder + "/no/such/folder.dfc").c_str()), E_INVALIDARG);

  // The 12-bit pipeline reads only 12-bit files.
  cam.layer->SetPixelFormat(2, false, true);
  ASSERT_NE(cam.layer->pipe16, nullptr);
  EXPECT_EQ(Zelcam_DfcImport(hh, good.c_str()), E_INVALIDARG);
  EXPECT_EQ(Zelcam_DfcExport(hh, good.c_str()), E_UNEXPECTED);  // the wide pipeline has none
  EXPECT_EQ(dfc_notices, 0);
}

TEST_F(Zelcam_Calibration_Files, captures_need_a_stream_and_geometry_changes_drop_the_data) {
  ZelcamT* hh = cam.h;
  zel::ImagePipeline8& p = *cam.layer->pipe8;
  EXPECT_EQ(Zelcam_DfcOnce(hh), E_UNEXPECTED);
  EXPECT_EQ(Zelcam_FfcOnce(hh), E_UNEXPECTED);
  cam.handle->streaming = true;
  p.darkField.frames_to_average = 0;
  p.darkField.frames_captured = 4;
  p.darkField.accumulator.assign(16, 9);
  EXPECT_EQ(Zelcam_DfcOnce(hh), S_OK);
  EXPECT_TRUE(p.darkField.capture);
  EXPECT_EQ(p.darkField.frames_to_average, 1);
  EXPECT_EQ(p.darkField.frames_captured, 0);
  EXPECT_EQ(p.darkField.accumulator, std::vector<uint32_t>(16, 0));
  EXPECT_EQ(Zelcam_FfcOnce(hh), S_OK);
  EXPECT_TRUE(p.flatField.capture);
  cam.handle->streaming = false;
  p.darkField.capture = p.flatField.capture = false;

  // A new region and a new binning drop both data sets.
  make_dark();
  make_flat(p);
  ASSERT_EQ(Zelcam_put_Roi(hh, 0, 0, 64, 64), S_OK);
  EXPECT_FALSE(p.darkField.ready);
  EXPECT_FALSE(p.flatField.ready);
  EXPECT_EQ(dfc_notices, 1);
  EXPECT_EQ(ffc_notices, 1);
  make_dark();
  ASSERT_EQ(Zelcam_put_Option(hh, 23, 2), S_OK);
  EXPECT_FALSE(p.darkField.ready);

  // Without a pipeline nothing is there to save or load.
  ModelInfo sizeless = model_with(kColour12, 0);
  auto camera = camera_without_pipeline(sizeless);
  EXPECT_EQ(camera->DfcExport((folder + "/x.dfc").c_str()), E_UNEXPECTED);
  EXPECT_EQ(camera->FfcImport((folder + "/x.ffc").c_str()), E_UNEXPECTED);
}
