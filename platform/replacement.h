// Replacing a file whole, on a POSIX host: the one way both kalmidx (its
// index, through plat_create_replacement) and kalmprep (its text and
// index) put a new version of a file in place.
//
// What it promises: until the new version is in place, the file at the
// path is the old one, whole, whatever happens to the program (a failed
// write, a signal, a crash) or to the machine (a power loss); once
// replacement_put_in_place has returned 0, it is the new one, power loss
// included.  The new version is written to a temporary file beside the
// target, made durable (fsync), renamed over the target, and the folder
// holding both is made durable (fsync).  A temporary file is named
// "TARGET.XXXXXXXXXXXXXXXX.part" (16 random hex digits: no name can be
// foreseen) and locked (flock) while its run lives.  One a signal would
// leave is removed by the signal's handler; one a run killed outright or
// a power loss leaves behind never stands for the target, and the next
// replacement of that target removes it (no live run holds it locked).
#pragma once

#include <cstddef>

const size_t REPLACEMENT_PATH_SIZE = 1024;

struct sync_ahead;

struct replacement {
    int fd;                                   // the temporary file, open for writing; -1 when none
    char temp_path[REPLACEMENT_PATH_SIZE];    // "" when none
    char target_path[REPLACEMENT_PATH_SIZE];  // the file replaced: the end of a chain of symbolic links
    sync_ahead* ahead;                        // its fsync started by replacement_sync_ahead; null when none
    int lock_fd;                              // the completed file, open for its lock only; -1 when none
};

// Opens a new temporary file beside the file that host path names (beside
// the final target when it is a symbolic link), with the permission bits
// of the file it replaces (0666 less the umask when there is none yet),
// locked, and registers it for removal when a signal ends the program.
// First removes the temporary files of that target which no live run
// holds.  Returns 0, or -1 with errno and *r empty (the target is a
// folder or no regular file, its folder is missing, a name does not
// fit...).
int replacement_open(replacement* r, const char* host_path);
// Makes the written file durable and ends its writing (its descriptor
// stays open in lock_fd, holding the lock, until the file is put in place
// or removed); returns 0, or -1 with errno (the temporary file stays, for
// replacement_discard).
int replacement_complete(replacement* r);
// Starts the fsync of replacement_complete on a thread of its own, so
// that it runs while the caller goes on (to another file's fsync: the
// host can then make both durable in one commit rather than one after
// the other).  replacement_complete waits for it and returns its result;
// nothing is renamed before it has returned.  Nothing else changes; a
// host that starts no thread leaves the fsync to replacement_complete.
void replacement_sync_ahead(replacement* r);
// Renames the completed file over its target and makes the folder
// durable (where the file system lets a folder be synced); returns 0 and
// *r empty, or -1 with errno and the target as it was.
int replacement_put_in_place(replacement* r);
// Closes the temporary file if open and removes it; *r is empty after.
void replacement_discard(replacement* r);

// For a program that has no key loop to leave (kalmprep): from now on the
// first stop signal (SIGINT, SIGTERM, SIGHUP) ends it at once, as a fatal
// one does, with its temporary files removed; notice, async-signal-safe,
// runs first (when a signal ends the program, before the removal).  The
// signals are caught as plat_catch_signals says otherwise.
void plat_stop_signals_end_program(void (*notice)());

// A file that must not outlive the program, removed by the handler of a
// signal that ends it (kalmprep's copy of the old text while it puts a
// pair in place).  path must stay valid and unchanged until forgotten.
// Returns false when the registry is full.
bool register_temporary(const char* path);
void forget_temporary(const char* path);
// Nonzero while a temporary file is registered.  Async-signal-safe.
int temporaries_pending();
// Removes every registered temporary file.  Only unlink(2):
// async-signal-safe.
void remove_temporaries();
