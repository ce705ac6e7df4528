// Chooses and installs the viewer's frontend: the SDL2 window when it was
// built in and a display is there, else the terminal when standard input
// and output are terminals.
#pragma once
#include <cstddef>

// Returns 0 with the frontend installed, or -1 with why (a sentence
// for the user) written into why and nothing opened.
int use_best_frontend(char* why, size_t why_size);
