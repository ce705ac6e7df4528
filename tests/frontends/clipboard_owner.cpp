// Owns the desktop's clipboard and primary selection for the window test,
// as an editor a user copied from would.
//
//     frontend_clipboard_owner TEXT SECONDS
//
// Sets both to TEXT (UTF-8), prints "ready" on standard output, and hands
// them to whoever asks until SECONDS have passed or SIGTERM comes.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEXT SECONDS\n", argv[0]);
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetClipboardText(argv[1]) != 0 ||
        SDL_SetPrimarySelectionText(argv[1]) != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0], SDL_GetError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    Uint64 end = SDL_GetTicks64() + 1000 * (Uint64)std::atoi(argv[2]);
    SDL_Event e;
    // SDL answers the requests as it looks for events; it makes SIGTERM
    // a quit event.
    while (SDL_GetTicks64() < end)
        if (SDL_WaitEventTimeout(&e, 100) && e.type == SDL_QUIT)
            break;
    SDL_Quit();
    return 0;
}
