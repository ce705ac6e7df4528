// kalmidx, the index builder, as a library: the program's main calls
// kalmidx_main, and tests run it in-process on the headless backend.
// Takes no arguments but --help and --version; Esc and then y stops the
// pass early and keeps the index of the lines begun so far.
#pragma once

// Puts the builder's one record back to its start: no files, a fresh
// offset scan, nothing buffered, no stop, no write failure.  Returns
// nothing; touches nothing else.
void reset_kalmidx();

// The whole program: reads INDEXER_TEXT_PATH, writes INDEXER_INDEX_PATH
// and prints its messages.  The index is replaced all or nothing: after a
// complete or stopped run, never after a failed write or read, a text
// that changed during the pass, or a stop signal.
// Ends through plat_exit with 0 after a complete or stopped run; 1 when
// the text file cannot be opened, is too large, could not be read to
// its end (a read error) or changed during the pass (plat_file_changed),
// or the index could not be written completely;
// -1 when the index file cannot be created (the reason on standard
// error); 128 + N after stop signal N.  Changes the
// builder's record, the index file and the console.
[[noreturn]] void kalmidx_main();

// What --help prints: the arguments, the text file (its host path under
// the current folder) and the index beside it.  Returns a static buffer,
// rewritten by each call; touches no file.
const char* kalmidx_usage();
