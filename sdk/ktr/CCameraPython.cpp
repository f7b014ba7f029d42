// The PYTHON sensor's start-up and shut-down steps and the upload of its sequencer program.
// r[a..b]=v replaces bits a to b of sensor register r by read-modify-write; r=v writes the
// whole register.

#include "sdk/ktr/CCameraPython.h"

#include "sdk/ktr/Ktr_Python_Sequencer.h"

namespace {

constexpr int kWhole = -1;

}  // namespace

template <size_t N>
void CCameraPython::WriteFields(const Field_Write (&writes)[N]) {
  for (const Field_Write& w : writes) {
    if (w.first == kWhole)
      WriteSensorReg16(w.reg, w.value);
    else
      WriteSensorReg16Bits(w.reg, w.first, w.last, w.value);
  }
}

void CCameraPython::SetClockRegs() {
  static constexpr Field_Write kWrites[] = {
      {8, kWhole, kWhole, 153}, {9, kWhole, kWhole, 9}, {10, kWhole, kWhole, 2457}};
  WriteFields(kWrites);
}

void CCameraPython::EnableClockMgmt1() {
  // 32[12..14] is written twice, first 0, then 2.
  static constexpr Field_Write kWrites[] = {
      {2, 0, 0, 0},     {2, 1, 1, 0},     {32, 3, 3, 0},    {32, 2, 2, 1},  {32, 12, 14, 0},
      {32, 12, 14, 2},  {32, 4, 5, 0},    {20, 0, 0, 0},    {17, 13, 14, 1}, {17, 8, 12, 1},
      {17, 0, 7, 19},   {26, 0, 7, 128},  {26, 8, 10, 2},   {26, 12, 14, 2}, {27, 0, 7, 45},
      {27, 8, 15, 61},  {8, 0, 3, 0},     {8, 4, 7, 0},     {16, 2, 2, 0},  {16, 0, 0, 1},
      {16, 1, 1, 1},
  };
  WriteFields(kWrites);
}

void CCameraPython::EnableClockMgmt2() {
  static constexpr Field_Write kWrites[] = {
      {9, 0, 3, 0}, {32, 1, 1, 1}, {34, 0, 0, 1}, {128, 15, 15, 0}};
  WriteFields(kWrites);
}

void CCameraPython::RequiredRegUpload() {
  static constexpr Field_Write kWrites[] = {
      {65, 0, 0, 1},     {129, 13, 13, 0},  {211, 4, 6, 4},    {192, 15, 15, 0},
      {194, 6, 7, 0},    {197, kWhole, kWhole, 1},             {224, 0, 3, 2},
      {224, 4, 7, 0},    {129, 1, 9, 0},    {129, 0, 0, 1},    {211, 3, 3, 1},
      {207, 0, 7, 0},    {129, 15, 15, 1},  {128, 0, 7, 20},   {128, 8, 10, 7},
      {128, 11, 14, 8},  {204, 0, 4, 3},    {204, 5, 12, 15},  {41, 8, 10, 0},
      {41, 11, 12, 1},   {42, 4, 6, 1},     {211, 1, 1, 0},    {215, 1, 1, 1},
      {215, 2, 2, 1},    {215, 3, 3, 1},    {215, 4, 4, 1},    {215, 9, 9, 0},
      {215, 11, 11, 0},  {215, 12, 12, 1},  {227, 4, 4, 0},    {43, 1, 1, 0},
      {43, 2, 2, 0},     {43, 3, 3, 1},     {43, 0, 0, 0},     {70, 0, 3, 1},
      {70, 4, 7, 1},     {70, 8, 11, 1},    {70, 12, 15, 1},   {67, 0, 3, 5},
      {67, 4, 7, 6},     {67, 8, 11, 6},    {67, 12, 15, 0},   {66, 0, 3, 6},
      {66, 4, 7, 12},    {68, 0, 3, 5},     {194, 9, 9, 1},    {192, 11, 13, 1},
  };
  WriteFields(kWrites);
}

void CCameraPython::SoftPowerUp() {
  static constexpr Field_Write kWrites[] = {
      {32, 0, 0, 1}, {10, 0, 3, 0}, {10, 4, 7, 0}, {10, 8, 11, 0}, {64, 0, 0, 1},
      {72, 0, 0, 1}, {72, 1, 1, 1}, {72, 2, 2, 1}, {42, 0, 0, 1},  {42, 1, 1, 1},
      {40, 0, 0, 1}, {40, 1, 1, 1}, {40, 2, 2, 0}, {48, 0, 0, 1},  {112, 0, 2, 7},
  };
  WriteFields(kWrites);
}

void CCameraPython::SoftPowerDown() {
  // The sequencer first, then the fields of the power-up in its order.
  static constexpr Field_Write kWrites[] = {
      {192, 0, 0, 0}, {32, 0, 0, 0}, {10, 0, 3, 9}, {10, 4, 7, 9}, {10, 8, 11, 9},
      {64, 0, 0, 0},  {72, 0, 0, 0}, {72, 1, 1, 0}, {72, 2, 2, 0}, {42, 0, 0, 0},
      {42, 1, 1, 0},  {40, 0, 0, 0}, {40, 1, 1, 0}, {40, 2, 2, 0}, {48, 0, 0, 0},
      {112, 0, 2, 0},
  };
  WriteFields(kWrites);
}

void CCameraPython::EnableSequencer() { WriteSensorReg16Bits(192, 0, 0, 1); }
void CCameraPython::DisableSequencer() { WriteSensorReg16Bits(192, 0, 0, 0); }

void CCameraPython::UploadSequencer1() { UploadSequencer(false); }
void CCameraPython::UploadSequencer2() { UploadSequencer(true); }

void CCameraPython::UploadSequencer(bool high_speed) {
  static constexpr Field_Write kPreparation[] = {
      {192, 0, 0, 0},  {192, 1, 1, 0}, {194, 0, 0, 0}, {194, 1, 1, 0},  {42, 12, 15, 4},
      {43, 0, 0, 0},   {42, 8, 10, 1}, {42, 4, 6, 1},  {43, 4, 6, 0},    {72, 4, 6, 1},
      {72, 8, 10, 0},  {72, 12, 14, 0}, {215, 10, 10, 0}, {41, 0, 3, 15}, {65, 12, 15, 3},
  };
  static constexpr Field_Write kNormalMode[] = {
      {192, 2, 2, 0}, {192, 3, 3, 0}, {204, 0, 4, 3}, {65, 4, 7, 8}};
  static constexpr Field_Write kHighSpeedMode[] = {
      {192, 2, 2, 1}, {192, 3, 3, 1}, {204, 0, 4, 1}, {65, 4, 7, 2}};

  const Ktr::Python_Sequencer_Program& program = Ktr::python_sequencer(high_speed);
  const auto words = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      WriteSensorReg16(static_cast<uint16_t>(Ktr::kSequencerFirstRegister + i), program.words[i]);
  };
  // The pointer fields hold the offset at which a later part of the program starts.
  const auto pointer = [this](uint16_t reg, int first, int last, int offset) {
    WriteSensorReg16Bits(reg, first, last, static_cast<uint16_t>(offset));
  };

  WriteFields(kPreparation);
  words(0, 32);
  pointer(216, 0, 6, 0);
  words(32, program.part3);
  pointer(219, 0, 6, 32);
  if (high_speed)
    WriteFields(kHighSpeedMode);
  else
    WriteFields(kNormalMode);
  words(program.part3, program.part4);
  pointer(220, 0, 6, program.part3);
  words(program.part4, program.part5);
  pointer(220, 8, 14, program.part4);
  words(program.part5, program.count);
  pointer(221, 0, 6, program.part5);
  pointer(222, 0, 6, program.part5);
}
