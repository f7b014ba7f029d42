// The presets of the handle (its IZelcamPreset interface): the control layer's list of
// 328-byte records, added, updated, imported, read and applied. No settings store exists on
// any open path, so a change of the list stays in memory and reports success.

#include <algorithm>
#include <cstring>

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

namespace {
constexpr HRESULT kNoPreset = -1, kEmptyName = -2, kDuplicateName = -3;
}  // namespace

HRESULT BaseImpl::persist_presets() {
  // The serialised list is what a settings store would keep; without one it is only made.
  const std::vector<uint8_t> image = PresetListImage(*control_);
  (void)image;
  return S_OK;
}

HRESULT BaseImpl::get_PresetCount() {
  return control_ ? static_cast<HRESULT>(control_->presets.size()) : 0;
}

HRESULT BaseImpl::get_CurrentPresetName(char* name) {
  if (!name) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  std::memcpy(name, control_->preset_name, sizeof control_->preset_name);
  name[sizeof control_->preset_name - 1] = '\0';
  return S_OK;
}

HRESULT BaseImpl::get_Preset(unsigned index, void* record) {
  if (!record) return E_POINTER;
  if (!control_ || index >= control_->presets.size())
    std::memset(record, 0, sizeof(PresetRecord));
  else
    std::memcpy(record, &control_->presets[index], sizeof(PresetRecord));
  return S_OK;
}

HRESULT BaseImpl::AddPreset(const char* name) {
  if (!control_ || (!control_->pipe8 && !control_->pipe16)) return kNoPreset;
  PresetRecord r;
  control_->FillPresetRecord(&r);
  if (!name || !name[0]) return kEmptyName;
  // The name field holds 127 characters and its terminator; a longer name is cut there.
  std::strncpy(r.name, name, sizeof r.name - 1);
  r.name[sizeof r.name - 1] = '\0';
  for (const PresetRecord& p : control_->presets)
    if (std::strncmp(p.name, r.name, sizeof r.name) == 0) return kDuplicateName;
  control_->presets.push_back(r);
  return persist_presets();
}

HRESULT BaseImpl::UpdatePreset(unsigned index) {
  if (!control_) return kNoPreset;
  PresetRecord r;
  control_->FillPresetRecord(&r);
  if (index >= control_->presets.size()) return kNoPreset;
  std::memcpy(r.name, control_->presets[index].name, sizeof r.name);
  control_->presets[index] = r;
  return persist_presets();
}

HRESULT BaseImpl::ImportPresets(const void* records, unsigned count) {
  if (!control_) return kNoPreset;
  if (count == 0) {
    control_->presets.clear();
    return persist_presets();
  }
  if (!records) return E_POINTER;
  control_->presets.resize(count);
  std::memcpy(control_->presets.data(), records, size_t{count} * sizeof(PresetRecord));
  // A caller's name may lack its terminator: the field's last byte is one.
  for (PresetRecord& r : control_->presets) r.name[sizeof r.name - 1] = '\0';
  if (!control_->keep_flag) {
    for (PresetRecord& r : control_->presets) {
      auto* bytes = reinterpret_cast<uint8_t*>(&r);
      std::memset(bytes + 216, 0, 4);
      std::memset(bytes + 224, 0, 16);
    }
  }
  return persist_presets();
}

void BaseImpl::ResetAfterPreset() {
  option28 = 0;
  // Directly: put_eSize would refuse while the streaming flag is set.
  preview_resolution = static_cast<uint32_t>(default_resolution);
  still_resolution = 0;
  if (transport_) {
    transport_->ClearRoi();
    transport_->set_binning(1);
  }
  control_->PL_SetDfcStatus(-1);
  control_->PL_SetFfcStatus(-1);
  if (has_flag(kFlagTriggerSoftware | kFlagTriggerExternal) && transport_) {
    transport_->set_trigger_mode(0, 0);
    control_->ReapplyExpoTimeForMode();
  }
  if (event_callback) event_callback(0x8001, event_context);
}

HRESULT BaseImpl::ApplyPreset(int index) {
  if (!control_) return kNoPreset;
  // A change while streaming restarts the stream, which a frame callback cannot wait for.
  if (streaming && on_fill_buffer_thread()) return ZELCAM_E_WRONG_THREAD;
  PLHlperBase& c = *control_;
  const uint8_t binning = transport_ ? transport_->binning() : 1;
  const bool quarter = c.IsQuarterTurn();
  const uint8_t format = c.pixel_format;
  const uint16_t speed = c.speed;
  uint8_t wanted = format;
  const HRESULT hr = c.ApplyPreset(index, &wanted);
  if (hr < 0) return hr;
  if (!streaming) {
    c.SetPixelFormat(wanted, true, false);
    if (index == -1) ResetAfterPreset();
    return S_OK;
  }
  // The pipeline is switched with the stream's threads stopped: no pass may run on it.
  const auto switch_and_restart = [&] {
    stop_step();
    c.SetPixelFormat(wanted, true, true);
    start_step(false, false);
  };
  const bool speed_restart = c.speed != speed && transport_ && transport_->DefersSpeedChange();
  if (index >= 0) {
    if (c.IsQuarterTurn() != quarter || (transport_ && transport_->binning() != binning) ||
        wanted != format)
      switch_and_restart();
    if (speed_restart) ApplySpeed(c.speed, true);
    return S_OK;
  }
  ResetAfterPreset();
  if (transport_) transport_->MarkRoiPending();
  switch_and_restart();
  if (has_flag(kFlagDdr)) UpdateDdrRealtime();
  return S_OK;
}

}  // namespace zel
