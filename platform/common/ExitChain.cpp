// The exit-handler chain: the last installed runs first, each runs once.
#include "platform/Platform.h"
#include "platform/common/Common.h"

namespace {
const int MaxHandlers = 8;
void (*Handlers[MaxHandlers])();
int HandlerCount = 0;
}

void InstallExitHandler(void (*handler)())
{
    if (HandlerCount < MaxHandlers) Handlers[HandlerCount++] = handler;
}

void RunExitHandlers()
{
    // Each handler is taken off the chain before it runs, so a handler that
    // ends the program again does not run twice.
    while (HandlerCount > 0) {
        void (*handler)() = Handlers[--HandlerCount];
        handler();
    }
}

void ClearExitHandlers() { HandlerCount = 0; }
