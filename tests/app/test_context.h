// The program's context for the tests of its parts: one per test program,
// made on first use and active, so that the window callbacks reach it as
// they reach the program's own.
#pragma once

#include "app/app_context.h"

inline AppContext& testContext()
{
    static AppContext* const context = [] {
        static AppContext made;
        setActiveContext(&made);
        return &made;
    }();
    return *context;
}
