#pragma once

// The engine's OpenMP runtime reads its thread limit once, when the process loads it: on small
// machines several threads slow a page down several times. A program that recognises text calls
// this first thing in main: unless OMP_THREAD_LIMIT is already "1", the variable is set, and when
// the runtime is already loaded (the program links the engine) the process starts itself again
// with it (same program, same arguments) and this call does not return. When the runtime is not
// loaded yet (the engine comes later, in a module) the call returns at once: the runtime reads the
// variable as it is loaded. When starting again is impossible it returns, with the variable set
// for what it is still worth.
void RestartWithEngineThreadLimit(char **argv);
