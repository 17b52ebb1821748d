// Placeholder until the recording lands: no recording ever starts.
#include "app/recording.h"

void startRecording(float, int32_t) {}
void advanceRecording() {}
void captureFrame() {}
bool recordingActive() { return false; }
