// What the rooms of the DOS host seam need from each other.
#pragma once

// Files (files.cpp).  Closes every file still open; a replacement never
// installed is removed and its target stays as it was.
void dos_close_all_files();
// The DOS error of the last open or create that failed, in words ("file
// not found"); "" when none failed.  Changes nothing.
const char* dos_last_file_error();

// Screen (screen.cpp).  Gives back the text mode when the program leaves
// in graphics mode; changes nothing in text mode.
void dos_leave_graphics();
// Writes n bytes to DOS handle 1 (standard output) or 2, LF as CR LF;
// changes nothing else.
void dos_write_text(int handle, const char* bytes, unsigned long n);
