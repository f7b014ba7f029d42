/* Loads the Zelcam shared library the way a client process does and runs the steps named on
 * the command line, one line of output each. Written in C, so the public header is also
 * checked to be usable from C.
 *
 *   zelcam_load_probe LIBRARY FOLDER STEP...
 *
 * The probe enters FOLDER before the library is loaded. Steps: load, unload, flags SET CLEAR
 * (hex), getflags, version, replug ID, getname ID, open ID (prints 1 and closes the handle
 * when one comes back, else 0), touch PATH (creates an empty file), hotplug_start,
 * hotplug_stop, sleep MS. */

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "libperiluxprocam/periluxprocam.h"

static void* library;

static void* symbol(const char* name) {
  void* s = library ? dlsym(library, name) : NULL;
  if (!s) {
    printf("missing %s\n", name);
    exit(3);
  }
  return s;
}

static void hot_plug(void* context) { (void)context; }

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (chdir(argv[2]) != 0) return 2;
  setvbuf(stdout, NULL, _IONBF, 0);
  for (int i = 3; i < argc; ++i) {
    const char* step = argv[i];
    if (strcmp(step, "load") == 0) {
      library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
      printf("load %d\n", library != NULL);
      if (!library) printf("%s\n", dlerror());
    } else if (strcmp(step, "unload") == 0) {
      printf("unload %d\n", library ? dlclose(library) : -1);
      library = NULL;
    } else if (strcmp(step, "flags") == 0 && i + 2 < argc) {
      HRESULT (*put)(unsigned, unsigned) = (HRESULT(*)(unsigned, unsigned))symbol("DllputPrivateFlag");
      unsigned set = (unsigned)strtoul(argv[i + 1], NULL, 16);
      unsigned clear = (unsigned)strtoul(argv[i + 2], NULL, 16);
      i += 2;
      printf("flags %d\n", put(set, clear));
    } else if (strcmp(step, "getflags") == 0) {
      unsigned (*get)(void) = (unsigned (*)(void))symbol("DllgetPrivateFlag");
      printf("getflags 0x%x\n", get());
    } else if (strcmp(step, "version") == 0) {
      const char* (*version)(void) = (const char* (*)(void))symbol("Periluxprocam_Version");
      printf("version %s\n", version());
    } else if (strcmp(step, "replug") == 0 && i + 1 < argc) {
      HRESULT (*replug)(const char*) = (HRESULT(*)(const char*))symbol("Periluxprocam_Replug");
      printf("replug 0x%08x\n", (unsigned)replug(argv[++i]));
    } else if (strcmp(step, "getname") == 0 && i + 1 < argc) {
      HRESULT (*get)(const char*, char*) = (HRESULT(*)(const char*, char*))symbol("DllgetName");
      char name[64] = {0};
      printf("getname 0x%08x\n", (unsigned)get(argv[++i], name));
    } else if (strcmp(step, "open") == 0 && i + 1 < argc) {
      ZelcamT* (*open)(const char*) = (ZelcamT * (*)(const char*)) symbol("Periluxprocam_Open");
      void (*close)(ZelcamT*) = (void (*)(ZelcamT*))symbol("Periluxprocam_Close");
      HRESULT (*bits)(ZelcamT*) = (HRESULT(*)(ZelcamT*))symbol("Periluxprocam_get_MaxBitDepth");
      ZelcamT* h = open(argv[++i]);
      printf("open %d 0x%08x\n", h != NULL, h ? (unsigned)bits(h) : 0u);
      if (h) close(h);
    } else if (strcmp(step, "touch") == 0 && i + 1 < argc) {
      FILE* f = fopen(argv[++i], "w");
      if (f) fclose(f);
      printf("touch %d\n", f != NULL);
    } else if (strcmp(step, "hotplug_start") == 0) {
      void (*plug)(PZELCAM_HOTPLUG, void*) = (void (*)(PZELCAM_HOTPLUG, void*))symbol("Periluxprocam_HotPlug");
      plug(hot_plug, NULL);
      printf("hotplug_start\n");
    } else if (strcmp(step, "hotplug_stop") == 0) {
      void (*plug)(PZELCAM_HOTPLUG, void*) = (void (*)(PZELCAM_HOTPLUG, void*))symbol("Periluxprocam_HotPlug");
      plug(NULL, NULL);
      printf("hotplug_stop\n");
    } else if (strcmp(step, "sleep") == 0 && i + 1 < argc) {
      const long ms = strtol(argv[++i], NULL, 10);
      struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
      nanosleep(&t, NULL);
      printf("sleep\n");
    } else {
      printf("unknown step %s\n", step);
      return 2;
    }
  }
  return 0;
}
