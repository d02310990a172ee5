#include "process/process.h"

void Process::convertbegin()
{ }
QStringList Process::splitPage()
{
    return {};
}
void Process::setlink()
{ }
