// The table rows of the IMX183, IMX226, IMX206 and IMX533 drivers.

#include "Sony_Driver_Rows.h"

using namespace vnt;

std::vector<Driver_Row> timing_slave_rows() { return {}; }
