// The program's entry point: start the platform, let the main thread wait in
// ExeRun until the program quits, and leave the tidying to the exit list
// (ExeIoShutdown). Linux timers already run at fine resolution, so there is no
// timer period to raise and restore.
#include "Platform/ExeIoApi.h"

int main(int, char**) {
  ExeIoStartup();
  // The start-up driver that creates the game's event context grows here;
  // until it exists nothing would ever ask to quit, so the program quits at once.
  ExeQuit();
  ExeRun();
  return 0;
}
