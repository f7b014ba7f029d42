#pragma once
// The client's API as the processor tests use it over the real client: resources that need no
// set-up, a scan that finds the one camera of the test's slot and that camera's id.

#include <cstdint>
#include <cstring>

#include "camera/hvx/Hvx_Api.h"

// `id` is read at each call: it must live as long as the API does.
inline Orvix::Hvx_Api one_camera_client_api(const char* id) {
  Orvix::Hvx_Api api = Orvix::hvx_client_api();
  api.init_resource = [] { return 0u; };
  api.release_resource = [] { return 0u; };
  api.scan = [] { return 1u; };
  api.get_id = [id](uint32_t, char* out) {
    std::memset(out, 0, 32);
    std::strncpy(out, id, 31);
    return 0u;
  };
  return api;
}
