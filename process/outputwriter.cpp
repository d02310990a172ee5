#include "process/process.h"

void Process::splitpdffile()
{ }
