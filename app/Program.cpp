// The entry point every build shares: the units of the build, then the
// program body.
#include "app/BenchpadMain.h"

int main() { return RunBenchpad(BenchpadUnits()); }
