// core/state.cpp -- storage of the process-wide matrices, flags and text tables.
#include "core/state.h"

#include "fileio/fileio.h"

float Identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
float CM[4][4];

int GlobalRedrawFlag;
int FlyMode, FlyMapMode;
int StereoMode;
int StereoPass;
int SoundProbeMouseOn, AerialProbeEditOn, DataProbeMouseOn, MeasureMouseOn;
float CurrentScreenAspect;

int PickPointsN;
float PickPointsX[PICK_POINTS_MAX], PickPointsY[PICK_POINTS_MAX], PickPointsZ[PICK_POINTS_MAX];

volatile std::sig_atomic_t sig_intr;
// A remote read waiting on a silent server gives up as soon as the interrupt key is pressed.
[[maybe_unused]] static const bool remote_waits_watch_interrupt =
    (FSetInterruptFlag(&sig_intr), true);

char HEADER[HEADER_SIZE];
char TEXTS[TEXTS_MAX][TEXT_LINE_SIZE];
int Ntext;
