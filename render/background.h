// The background picture behind the scene, for every frame that shows it.
#pragma once

// Clears the frame to the background: the colour and depth that clearing both
// buffers and drawing the background quad (scene_setup.h) leave, pixel for
// pixel, at a fraction of the cost. The quad writes no depth, so the picture
// lies behind the whole scene, however far the scene reaches. Call it where
// the frame would clear, with the modelview matrix at the identity, giving the
// window's size (the colour beyond the viewport is cleared as usual). Without
// a background picture it is a plain clear.
void clearToBackground(int windowWidth, int windowHeight);

// Deletes the copy clearToBackground keeps; the next call makes it again.
void releaseBackgroundCopy();
