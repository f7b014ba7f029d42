#include "sdk/hvxccd/src/HVX5IIIBASE.h"

#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

uint8_t byte_of(uint32_t value, int index) { return static_cast<uint8_t>(value >> (8 * index)); }

}  // namespace

HVX5IIIBASE::HVX5IIIBASE() { updateskipframes = 1; }

HVX5IIIBASE::~HVX5IIIBASE() = default;

void HVX5IIIBASE::PixelReAlignment(hvxccd_handle*, uint8_t*, uint32_t, uint32_t, uint32_t,
                                   uint32_t) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|PixelReAlignment");
}

uint32_t HVX5IIIBASE::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize,
                                        uint32_t ysize) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipResolution|SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y,
             xsize, ysize);
  // The sensor reads the window with the bin: that window, added in 64 bits, must fit.
  if ((uint64_t{x} + xsize) * camxbin > ccdimagew || (uint64_t{y} + ysize) * camybin > ccdimageh) {
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipResolution|x + xsize > %d || y + ysize > %d", ccdimagew, ccdimageh);
    return 0xFFFFFFFF;
  }
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipResolution|the real resolution is %dx%d", xsize, ysize);
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = xsize * camxbin;
  chipoutputsizey = ysize * camybin;
  roixstart = roiystart = 0;
  roixsize = chipoutputsizex;
  roiysize = chipoutputsizey;
  onlyStartX = onlyStartY = 0;
  onlySizeX = xsize;
  onlySizeY = ysize;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  totalp = 1;
  readp = 1;
  camx = roixsize;
  camy = roiysize;
  psize = static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8);
  lastx = x;
  lasty = y;
  lastxsize = xsize;
  lastysize = ysize;
  lastcambits = cambits;
  hvxccd_log(4,
             "HVXCCD|HVX5IIIBASE|SetChipResolution|chipoutputx=%d chipoutputy=%d chipoutputsizex=%d "
             "chipoutputsizey=%d",
             chipoutputx, chipoutputy, chipoutputsizex, chipoutputsizey);
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipResolution|roixstart=%d roiystart=%d roixsize=%d roiysize=%d",
             roixstart, roiystart, roixsize, roiysize);
  if (uint64_t{roixstart} + roixsize > chipoutputsizex) {
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipResolution|roixstart %d + roixsize %d > chipoutputsizex %d",
               roixstart, roixsize, chipoutputsizex);
    roixstart = 0;
    roixsize = chipoutputsizex;
  }
  if (uint64_t{roiystart} + roiysize > chipoutputsizey) {
    hvxccd_log(4, "HVXCCD|HVX5IIIBASE|SetChipResolution|roiystart %d + roiysize %d > chipoutputsizey %d",
               roiystart, roiysize, chipoutputsizey);
    roiystart = 0;
    roiysize = chipoutputsizey;
  }
  return 0;
}

void HVX5IIIBASE::writeFPGARegister(hvxccd_handle* handle, uint8_t reg, uint8_t value) {
  const uint8_t zero = 0;
  vendTXD_Ex(handle, 0xB9, value, reg, &zero, 1);
}

void HVX5IIIBASE::writeFPGARegisterBD(hvxccd_handle* handle, uint8_t reg, uint8_t value) {
  const uint8_t zero = 0;
  vendTXD_Ex(handle, 0xBD, value, reg, &zero, 1);
}

void HVX5IIIBASE::pulseFPGAReg1(hvxccd_handle* handle) {
  writeFPGARegister(handle, 1, 1);
  hvxccd_sleepMs(1);
  writeFPGARegister(handle, 1, 0);
}

void HVX5IIIBASE::pulseFPGAReg0(hvxccd_handle* handle) {
  writeFPGARegister(handle, 0, 0);
  hvxccd_sleepMs(1);
  writeFPGARegister(handle, 0, 1);
}

void HVX5IIIBASE::setFPGAOutputBits(hvxccd_handle* handle, uint32_t bits) {
  writeFPGARegister(handle, 2, bits == 8 ? 0 : 1);
}

void HVX5IIIBASE::writeFPGAReg8(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 8, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg12_13_9_10(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 12, byte_of(value, 3));
  writeFPGARegister(handle, 13, byte_of(value, 2));
  writeFPGARegister(handle, 9, byte_of(value, 1));
  writeFPGARegister(handle, 10, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg16_17_14_15(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 16, byte_of(value, 3));
  writeFPGARegister(handle, 17, byte_of(value, 2));
  writeFPGARegister(handle, 14, byte_of(value, 1));
  writeFPGARegister(handle, 15, byte_of(value, 0));
}

void HVX5IIIBASE::WriteFPGADigitalGain(hvxccd_handle* handle, uint8_t gain) {
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|WriteFPGADigitalGain| WriteCMOSDigitalGain   %d", gain);
  writeFPGARegister(handle, 18, gain);
  writeFPGARegister(handle, 19, 1);
  writeFPGARegister(handle, 20, 1);
  writeFPGARegister(handle, 21, 1);
}

void HVX5IIIBASE::writeFPGAReg22_25(hvxccd_handle* handle, uint32_t value) {
  for (int i = 0; i < 4; ++i) writeFPGARegister(handle, static_cast<uint8_t>(22 + i), byte_of(value, 3 - i));
}

void HVX5IIIBASE::writeFPGAReg26_29(hvxccd_handle* handle, uint32_t value) {
  for (int i = 0; i < 4; ++i) writeFPGARegister(handle, static_cast<uint8_t>(26 + i), byte_of(value, 3 - i));
}

void HVX5IIIBASE::setFPGAReg30(hvxccd_handle* handle) { writeFPGARegister(handle, 30, 1); }
void HVX5IIIBASE::clearFPGAReg30(hvxccd_handle* handle) { writeFPGARegister(handle, 30, 0); }

void HVX5IIIBASE::writeFPGAReg31_33(hvxccd_handle* handle, uint16_t value) {
  writeFPGARegister(handle, 31, 0);
  writeFPGARegister(handle, 32, byte_of(value, 1));
  writeFPGARegister(handle, 33, byte_of(value, 0));
}

void HVX5IIIBASE::clearFPGAReg34(hvxccd_handle* handle) { writeFPGARegister(handle, 34, 0); }
void HVX5IIIBASE::setFPGAReg35(hvxccd_handle* handle) { writeFPGARegister(handle, 35, 1); }
void HVX5IIIBASE::clearFPGAReg35(hvxccd_handle* handle) { writeFPGARegister(handle, 35, 0); }
void HVX5IIIBASE::setFPGAReg36(hvxccd_handle* handle) { writeFPGARegister(handle, 36, 1); }
void HVX5IIIBASE::clearFPGAReg36(hvxccd_handle* handle) { writeFPGARegister(handle, 36, 0); }

void HVX5IIIBASE::writeFPGAReg37_38(hvxccd_handle* handle, uint16_t value) {
  writeFPGARegister(handle, 37, byte_of(value, 1));
  writeFPGARegister(handle, 38, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg40(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 40, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg41_44(hvxccd_handle* handle, uint32_t value) {
  for (int i = 0; i < 4; ++i) writeFPGARegister(handle, static_cast<uint8_t>(41 + i), byte_of(value, 3 - i));
}

void HVX5IIIBASE::writeFPGAReg45_48(hvxccd_handle* handle, uint16_t a, uint16_t b) {
  writeFPGARegister(handle, 45, byte_of(b, 1));
  writeFPGARegister(handle, 46, byte_of(b, 0));
  writeFPGARegister(handle, 47, byte_of(a, 1));
  writeFPGARegister(handle, 48, byte_of(a, 0));
}

void HVX5IIIBASE::writeFPGAReg50_51(hvxccd_handle* handle, uint16_t value) {
  writeFPGARegister(handle, 50, byte_of(value, 1));
  writeFPGARegister(handle, 51, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg52_53(hvxccd_handle* handle, uint16_t value) {
  writeFPGARegister(handle, 52, byte_of(value, 1));
  writeFPGARegister(handle, 53, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg54(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 54, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg55(hvxccd_handle* handle, uint32_t value) {
  writeFPGARegister(handle, 55, byte_of(value, 0));
}

void HVX5IIIBASE::writeFPGAReg56(hvxccd_handle* handle, uint16_t value) {
  writeFPGARegister(handle, 56, byte_of(value, 1));
  writeFPGARegister(handle, 57, byte_of(value, 0));
}

void HVX5IIIBASE::resetSensorViaReg63(hvxccd_handle* handle) {
  for (uint8_t value : {0, 1, 0}) {
    writeFPGARegister(handle, 63, value);
    hvxccd_sleepMs(20);
  }
}

uint32_t HVX5IIIBASE::readFPGAReg4_24bit(hvxccd_handle* handle) {
  uint8_t b[3] = {};
  if (vendRXD_Ex(handle, 0xBC, 0, 4, b, 3) != 0) return 0;
  return uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
}

uint32_t HVX5IIIBASE::readFPGAReg4_32bit(hvxccd_handle* handle) {
  uint8_t b[4] = {};
  if (vendRXD_Ex(handle, 0xBC, 0, 4, b, 4) != 0) return 0;
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

uint32_t HVX5IIIBASE::readDDRNumEris(hvxccd_handle* handle) {
  uint8_t b[4] = {};
  uint32_t number = 0;
  if (vendRXD_Ex(handle, 0xBC, 0, 4, b, 4) == 0) {
    const uint32_t word = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    number = (word & 0x7FFFFFF) >> 6;
  }
  hvxccd_log(4, "HVXCCD|HVX5IIIBASE|readDDRNumEris| ddrnumber %d", number);
  return number;
}
