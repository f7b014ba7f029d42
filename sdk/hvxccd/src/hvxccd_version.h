#pragma once
// Kept for the build-information text: the version calls are part of the client's API.
#include "sdk/hvxccd/src/hvxccd.h"
