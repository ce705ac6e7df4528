// What kalmor --help and --version print.
#pragma once

// The usage: the arguments, the folder the viewer works in (resolved
// under the current one) and its files, how to make them, the keys.
const char* kalmor_usage();
extern const char kalmor_version_line[];  // "kalmor 0.3"
