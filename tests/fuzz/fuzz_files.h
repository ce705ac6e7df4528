// Files for the fuzz targets: the programs open their files by fixed DOS
// path under the current directory, so each fuzzing process works in a
// folder of its own (in memory when /dev/shm is there) and rewrites the
// files there for every input.
#pragma once
#include <cstddef>

// Makes the folder with its kalmor/ (for a: and c: alike) and enters it,
// after making the paths among libFuzzer's arguments absolute.  Called
// once, from LLVMFuzzerInitialize, with its arguments.
void enter_fuzz_folder(int* argc, char*** argv);
// Writes kalmor/<name> with exactly the n bytes at data.
void write_kalmor_file(const char* name, const unsigned char* data, size_t n);
// Reads kalmor/<name> whole; returns the byte count, or -1 when it is not there.
long read_kalmor_file(const char* name, unsigned char* out, size_t out_size);
