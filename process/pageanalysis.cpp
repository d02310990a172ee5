#include "process/process.h"

void Process::getAlltheText()
{ }
void Process::gethtm()
{ }
void Process::getTextPosition(const QString &)
{ }
