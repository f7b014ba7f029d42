#pragma once
// Tests that write files, images or screenshots keep one sample of each kind in the folder
// that ORVIX_TEST_ARTEFACTS names, so that they can be opened in other programs. Without the
// variable nothing is kept.

#include <string>

// The folder, created when missing; empty when ORVIX_TEST_ARTEFACTS is not set.
std::string artefact_folder();
// Copies `path` into the folder under `name` (replacing an earlier sample of that name).
// Returns false, and keeps nothing, when the variable is not set or the copy fails.
bool keep_artefact(const std::string& path, const std::string& name);
