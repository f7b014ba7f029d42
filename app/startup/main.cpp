// Process entry: log switches, SDL video, the toolkit, and the closing lines.

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "app/Log_Line.h"
#include "app/Signal_Handler.h"
#include "app/startup/Orvix_Startup.h"

// Last: its macros must not reach the toolkit's headers.
#include <X11/Xlib.h>

namespace {

// Only the first argument after the program name is looked at.
void ParseCommandLine(int argc, char** argv) {
  if (argc < 2 || !argv[1]) return;
  if (std::strcmp(argv[1], "-D1") == 0) {
    colour_log = true;
    verbose_log = true;
  } else if (std::strcmp(argv[1], "-D2") == 0) {
    colour_log = false;
    verbose_log = true;
  }
}

void InitSdlVideo() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const char* error = SDL_GetError();
    std::fprintf(stderr, "SDL Initialisation Error: %s\n", error ? error : "");
    sdl_available = false;
  } else {
    sdl_available = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A copy of this program started by the fatal-signal handler only shows its dialog.
  if (int code = 0; run_signal_dialog_if_requested(code)) return code;

  remember_arguments(argc, argv);
  ParseCommandLine(argc, argv);
  // Before any X connection is opened: the preview and the histogram draw from threads of
  // their own.
  XInitThreads();
  InitSdlVideo();
  // The toolkit itself does not see the program's switches.
  int toolkit_argc = 1;
  char* toolkit_argv[] = {argv[0], nullptr};
  const int result = wxEntry(toolkit_argc, toolkit_argv);
  close_log_file();
  std::fputs("--------->>>> Application ended\n", stderr);
  std::fflush(stderr);
  return result;
}
