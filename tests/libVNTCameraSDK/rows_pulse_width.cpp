// The table rows of the IMX296, IMX287, IMX297, IMX264 and IMX265 drivers.

#include "Sony_Driver_Rows.h"

using namespace vnt;

std::vector<Driver_Row> pulse_width_rows() { return {}; }
