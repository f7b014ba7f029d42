// The handle's operations that come with the streaming, settings, options and presets of the
// handle: until then each reports that it is not there.

#include "libperiluxprocam/BaseImpl.h"
#include "libperiluxprocam/Zelcam_Result.h"

namespace zel {

HRESULT BaseImpl::put_Speed(unsigned short /*nSpeed*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_Speed(unsigned short* /*pSpeed*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_MaxSpeed() { return E_NOTIMPL; }
HRESULT BaseImpl::put_HZ(int /*nHZ*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_HZ(int* /*nHZ*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_Mode(int /*bSkip*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_Mode(int* /*bSkip*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_MaxBitDepth() { return E_NOTIMPL; }
HRESULT BaseImpl::get_HighBitDepth(int* /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_HighBitDepth(int /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_Temperature(short* /*pTemperature*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_Temperature(short /*nTemperature*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FanSpeed(short* /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_FanSpeed(int /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_TecEnable(int* /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_TecEnable(int /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_TecTarget(int* /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_TecTarget(int /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FanMaxSpeed() { return E_NOTIMPL; }
HRESULT BaseImpl::get_FrameRate(unsigned* /*nFrame*/, unsigned* /*nTime*/,
                                unsigned* /*nTotalFrame*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::put_Option(unsigned /*iOption*/, int /*iValue*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_Option(unsigned /*iOption*/, int* /*piValue*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_PixelFormat(int* /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_PixelFormat(int /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::FfcOnce() { return E_NOTIMPL; }
HRESULT BaseImpl::get_FfcState(int* /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_FfcState(int /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::IoControl(unsigned /*index*/, unsigned /*nType*/, int /*outVal*/,
                            int* /*inVal*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::DfcOnce() { return E_NOTIMPL; }
HRESULT BaseImpl::get_DfcState(int* /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_DfcState(int /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_RealTime(int /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_RealTime(int* /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::Flush() { return E_NOTIMPL; }
HRESULT BaseImpl::put_LEDState(unsigned short /*iLed*/, unsigned short /*iState*/,
                               unsigned short /*iPeriod*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::read_EEPROM(unsigned /*addr*/, unsigned char* /*pBuffer*/,
                              unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::write_EEPROM(unsigned /*addr*/, const unsigned char* /*pBuffer*/,
                               unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::read_UART(unsigned char* /*pBuffer*/, unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::write_UART(const unsigned char* /*pBuffer*/, unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::DfcExport(const char* /*filepath*/) { return E_NOTIMPL; }
HRESULT BaseImpl::DfcImport(const char* /*filepath*/) { return E_NOTIMPL; }
HRESULT BaseImpl::FfcExport(const char* /*filepath*/) { return E_NOTIMPL; }
HRESULT BaseImpl::FfcImport(const char* /*filepath*/) { return E_NOTIMPL; }
HRESULT BaseImpl::read_Pipe(unsigned /*pipeNum*/, void* /*pBuffer*/, unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::write_Pipe(unsigned /*pipeNum*/, const void* /*pBuffer*/,
                             unsigned /*nBufferLen*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::feed_Pipe(unsigned /*pipeNum*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_AfParam(ZelcamAfParam* /*pAfParam*/) { return E_NOTIMPL; }
HRESULT BaseImpl::start(PZELCAM_DATA_CALLBACK /*funDataV1*/, PZELCAM_DATA_CALLBACK_V2 /*funDataV2*/,
                        PZELCAM_DATA_CALLBACK_EXT /*funDataExt*/,
                        PZELCAM_BUFFER_SUPPLIER /*funBuffer*/, void* /*ctxData*/,
                        PZELCAM_EVENT_CALLBACK /*funEvent*/, void* /*ctxEvent*/, int /*bPaused*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::SnapN(unsigned /*nResolutionIndex*/, unsigned /*nNumber*/, unsigned /*nFlags*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::trigger(unsigned short /*nNumber*/) { return E_NOTIMPL; }
HRESULT BaseImpl::Pause(int /*bPause*/) { return E_NOTIMPL; }
HRESULT BaseImpl::PullImageWithRowPitchV2(void* /*pImageData*/, int /*bits*/, int /*rowPitch*/,
                                          ZelcamFrameInfoV2* /*pInfo*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::PullStillImageWithRowPitchV2(void* /*pImageData*/, int /*bits*/, int /*rowPitch*/,
                                               ZelcamFrameInfoV2* /*pInfo*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::put_ReservedMode(int /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ReservedMode(int* /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_RawFormat(unsigned* /*nFourCC*/, unsigned* /*bitsperpixel*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::put_AuxCallback(void* /*a*/, void* /*b*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_ProcessCallback(PZELCAM_PROCESS_CALLBACK /*funProcess*/,
                                      void* /*ctxProcess*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::put_Demosaic(PZELCAM_DEMOSAIC_CALLBACK /*funDemosaic*/, void* /*ctxDemosaic*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::ST4PlusGuide(unsigned /*nDirect*/, unsigned /*nDuration*/) { return E_NOTIMPL; }
HRESULT BaseImpl::ST4PlusGuideState() { return E_NOTIMPL; }
HRESULT BaseImpl::put_RateFlag(int /*val*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FrameCounters(int* /*a*/, int* /*b*/, int* /*c*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_SpecConstants(int* /*a*/, int* /*b*/, int* /*c*/) { return E_NOTIMPL; }
HRESULT BaseImpl::WriteRequest31(unsigned char* /*data*/, unsigned /*length*/, unsigned /*index*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::ReadRequest34() { return E_NOTIMPL; }
HRESULT BaseImpl::WriteRequest35(unsigned /*index*/) { return E_NOTIMPL; }
HRESULT BaseImpl::ResetDevice() { return E_NOTIMPL; }
HRESULT BaseImpl::ReadRequest32(unsigned char* /*data*/, unsigned /*length*/, unsigned /*index*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::ReadRequest33(unsigned /*index*/) { return E_NOTIMPL; }
HRESULT BaseImpl::VendorRequest(unsigned char /*masked*/, unsigned char /*request*/,
                                unsigned char /*in*/, unsigned short /*index*/,
                                unsigned short /*value*/, unsigned char* /*data*/, int /*length*/,
                                unsigned* /*transferred*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::WriteRequestFE() { return E_NOTIMPL; }
HRESULT BaseImpl::QueryTransportReady() { return E_NOTIMPL; }
HRESULT BaseImpl::put_StartMode(unsigned char /*mode*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FpgaVersion(char* /*text*/) { return E_NOTIMPL; }
HRESULT BaseImpl::SyncTransportResolution() { return E_NOTIMPL; }
HRESULT BaseImpl::put_TransportResolution(unsigned /*index*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FrameCounter(unsigned* /*counter*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ModelRecord(const PublicModelInfo** /*model*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_SerialNumber(char* /*sn*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ModelName(char* /*name*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_Revision(unsigned short* /*pRevision*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ProductionDate(char* /*text*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_FwVersion(char* /*text*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_HwVersion(char* /*text*/) { return E_NOTIMPL; }
HRESULT BaseImpl::ST4PlusGuideDirect(unsigned /*nDirect*/, unsigned /*nDuration*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::ST4PlusGuideStateDirect() { return E_NOTIMPL; }
HRESULT BaseImpl::put_InternalCallback(PZELCAM_EVENT_CALLBACK /*funInternal*/,
                                       void* /*ctxInternal*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::put_TransportFlag(int /*key*/) { return E_NOTIMPL; }
HRESULT BaseImpl::clear_TransportFlag(int /*key*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_TransportHook(int /*a*/, int /*b*/, int /*c*/, int /*d*/) {
  return E_NOTIMPL;
}
HRESULT BaseImpl::get_PresetCount() { return E_NOTIMPL; }
HRESULT BaseImpl::get_CurrentPresetName(char* /*name*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_Preset(unsigned /*index*/, void* /*record*/) { return E_NOTIMPL; }
HRESULT BaseImpl::AddPreset(const char* /*name*/) { return E_NOTIMPL; }
HRESULT BaseImpl::ApplyPreset(int /*index*/) { return E_NOTIMPL; }
HRESULT BaseImpl::UpdatePreset(unsigned /*index*/) { return E_NOTIMPL; }
HRESULT BaseImpl::ImportPresets(const void* /*records*/, unsigned /*count*/) { return E_NOTIMPL; }
HRESULT BaseImpl::put_ProcessFlag(unsigned /*flags*/) { return E_NOTIMPL; }
HRESULT BaseImpl::get_ProcessFlag(int* /*flags*/) { return E_NOTIMPL; }

}  // namespace zel
