// The frame loop: one drawn frame and one simulation step per call.
#pragma once

// The display callback. Ends by asking for the next frame, so frames follow
// one another as fast as they can be drawn.
void display();
