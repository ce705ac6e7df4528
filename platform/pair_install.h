// Putting a dictionary text and its index in place as one, on a POSIX
// host: the lock that lets one writer at a time into a dictionary folder,
// the journal that makes two renames one step, and the completion or
// roll-back of an install that a dead run cut short.
//
// What it promises: whatever ends a run (a failed call, a signal, kill -9,
// a power loss), the text and the index that a dictionary folder holds
// after the next writer there (kalmprep or kalmidx) has taken the lock are
// either both the old ones or both the new ones.  The journal,
// "TEXT-journal" beside the text, names both completed temporary files and
// links to the old files; it is durable before the first rename and
// removed after the second.  A journal found there means an install was
// cut short: when both new files are whole (each already in place or its
// temporary file there, known by its inode and size), the renames are
// finished; otherwise each old file is put back and the temporaries are
// removed.
#pragma once

#include "platform/replacement.h"

// Takes the lock of the folder that holds the final target of text_path
// (a lock on the folder itself, so nothing is left behind; it frees
// itself when the process ends, however it ends), waiting while another
// run holds it, then completes or rolls back every install cut short
// there (each "NAME-journal" in the folder).  Returns an open descriptor that holds the lock until
// closed, or -1 with errno (the folder is missing...).
int pair_lock(const char* text_path);

// Completes or rolls back the install that a journal beside the final
// target of text_path names, if any; the caller holds pair_lock.  Returns
// 1 when the new pair was put in place, 2 when the old one was put back,
// 0 when there was no journal (or one written only in part, before
// any rename: it is removed), -1 when a rename failed (the journal stays
// for the next run).
int pair_recover(const char* text_path);

// Puts two completed replacements (replacement_complete) in place as one
// install: the old files linked under "TEMP.old", the journal made
// durable, the text renamed, then the index, the journal removed.  The
// caller holds pair_lock for the text.  Returns 0 with both in place and
// both records empty, or -1 with errno and both old files as they were
// (the temporary files are left for replacement_discard).
int pair_put_in_place(replacement* text, replacement* index);
