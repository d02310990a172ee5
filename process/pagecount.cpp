/*
 * Both slots have empty bodies, so calling them does nothing.
 */
#include "process/process.h"

void Process::getpdfpage()
{ }
void Process::setpdfpage()
{ }
