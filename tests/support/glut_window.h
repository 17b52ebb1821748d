// The one GLUT window a test program draws in: the program's size (1024 x
// 768), double-buffered with a depth buffer, at the screen's top-left corner,
// mapped before the first test draws. Needs an X display.
#pragma once

// Opens the window the first time, with this title; returns its GLUT id.
int openTestWindow(const char* title);
