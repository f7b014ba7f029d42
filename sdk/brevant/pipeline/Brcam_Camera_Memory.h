#pragma once
// A Brevant camera's own non-volatile memory: I2C EEPROMs and a flash area reached through
// fixed memory maps, the calibration records the camera keeps in its calibration map, and the
// user area offered to programs.

#include <cstdint>

struct BrcamDevice;

// One stretch of camera memory. A map is an array of areas ended by one of size 0; map
// offset 0 is the first byte of the first area and the areas follow without gaps.
struct BrcamMemoryArea {
  uint32_t i2c_address;  // EEPROM device address, brcam_flash_area for flash
  uint32_t base;         // first byte in that device, or flash address
  uint32_t size;
  uint32_t block_size;   // below 2: byte-writable EEPROM; else the flash erase block
};
constexpr uint32_t brcam_flash_area = 0xFF;

// The id of the camera's memory layout: 0-5 as the camera answers, 0 for a camera that only
// knows the older request, -1 when it answers neither.
int BrcamDevGetMemoryMapId(BrcamDevice* device);

uint32_t BrcamMapSize(const BrcamMemoryArea* map);
// Transfer `length` bytes at a map offset: false with error 60 for a failed transfer (earlier
// areas may be done), 65 for length past the end of the map.
bool BrcamMapRead(BrcamDevice* device, const BrcamMemoryArea* map, void* buffer, uint32_t length,
                  uint32_t offset);
bool BrcamMapWrite(BrcamDevice* device, const BrcamMemoryArea* map, const void* data,
                   uint32_t length, uint32_t offset);

// The calibration map of layout id 0-4 (error 21 below 0, 69 above 4: sizes 0, transfers
// false).
uint32_t BrcamCalibMapSize(BrcamDevice* device, int id);
uint32_t BrcamCalibMapBlockSize(BrcamDevice* device, int id);
bool BrcamCalibMapRead(BrcamDevice* device, int id, void* buffer, uint32_t length,
                       uint32_t offset);
bool BrcamCalibMapWrite(BrcamDevice* device, int id, const void* data, uint32_t length,
                        uint32_t offset);

// A record's body inside the loaded cache: 0, or -1 without a cache or record.
int BrcamDevLocateCalibrationRecord(BrcamDevice* device, const uint8_t** body, uint32_t* length,
                                    uint32_t tag);
// True when a cluster-list body is well formed: clusters of an origin and offset pairs
// ended by 255, 255, each fitting its correction window, no pair twice.
bool BrcamValidateClusterList(const uint8_t* data, uint32_t length);
