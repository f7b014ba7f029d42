// The table rows of the IMX290 and IMX290_WDR drivers.

#include "Sony_Driver_Rows.h"

using namespace vnt;

std::vector<Driver_Row> imx290_rows() { return {}; }
