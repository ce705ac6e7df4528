// Reading a file named by a host path instead of a DOS one, for a tool
// that takes its paths from the user (kalmprep's word list and --check):
// the same mapped reading as plat_open_read, whose fault handler turns a
// file that shrinks under its reader into a file that ends sooner
// (platform.h, "Reading"), so that the tool learns of the change from
// plat_file_changed rather than from a fatal SIGBUS.  The handler is in
// place once plat_catch_signals has run.  Part of platform/'s POSIX file
// layer, as platform/replacement.h is.
#pragma once

#include "platform/platform.h"

// Opens the regular file at host_path (following symbolic links) for
// reading at position 0, mapped whole; PLAT_NO_FILE with errno when it
// cannot be opened (EINVAL when it is no regular file, EMFILE when every
// handle is in use).  Everything of platform.h applies to the handle.
plat_file plat_open_read_host(const char* host_path);
