#pragma once
// The toolkit's own diagnostics, its log messages and its assertion failures, go to standard
// output and into the program's log, never into a message box of the toolkit's: such a box
// would bypass the dialog seam and stop an unattended start (or any start) until someone
// closes it. GUI thread, once the toolkit is initialised.

// Installs the log target and the assertion handler; the toolkit owns the target.
void route_toolkit_diagnostics();
