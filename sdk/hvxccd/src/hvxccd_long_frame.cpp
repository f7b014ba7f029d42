/*
 * Keeps wanted and last-sent sequencer values so that an update writes only changed registers; a
 * reset makes the sent copies of the window and its switch differ from the new values, so the next
 * update sends both again.
 */
#include "sdk/hvxccd/src/hvxccd_long_frame.h"

void Long_Frame_Shadows::resetLongFrame(uint32_t word, uint32_t vmax) {
  fpga41word = word;
  lastfpga41word = 0xFFFFFFFF;
  ampoffstart = 7000;
  ampoffend = vmax > 10 ? vmax - 10 : 0;
  lastampoffstart = lastampoffend = 0;
  ampoffon = 0;
  lastampoffon = 255;
}

void Long_Frame_Shadows::sendLongFrameChanges(HVX5IIIBASE& camera, hvxccd_handle* handle) {
  if (fpga41word != lastfpga41word) {
    lastfpga41word = fpga41word;
    camera.writeFPGAReg41_44(handle, fpga41word);
  }
  // A change at either end sends both, start first.
  if (ampoffstart != lastampoffstart || ampoffend != lastampoffend) {
    lastampoffstart = ampoffstart;
    lastampoffend = ampoffend;
    camera.writeFPGAReg16_17_14_15(handle, ampoffstart);
    camera.writeFPGAReg12_13_9_10(handle, ampoffend);
  }
  if (ampoffon != lastampoffon) {
    lastampoffon = ampoffon;
    camera.writeFPGAReg8(handle, ampoffon);
  }
}
