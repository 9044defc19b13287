// core/state.h -- process-wide matrices, mode flags, picked points and text tables.
#ifndef CORE_STATE_H
#define CORE_STATE_H

#include <csignal>

constexpr int PICK_POINTS_MAX = 512;
constexpr int TEXTS_MAX = 600; // header lines of the time steps of the last grid file
constexpr int TEXT_LINE_SIZE = 80;
constexpr int HEADER_SIZE = 128;

extern float Identity[4][4];
extern float CM[4][4]; // the current object's complete viewing matrix, left by the render pass

extern int GlobalRedrawFlag;
extern int FlyMode, FlyMapMode;
extern int StereoMode; // 0 off, 1 split-screen hardware, 2 red/green, 3 red/blue
extern int StereoPass; // 0 first eye, 1 second eye
// Which interactive tool owns the mouse.
extern int SoundProbeMouseOn, AerialProbeEditOn, DataProbeMouseOn, MeasureMouseOn;
extern float CurrentScreenAspect;

extern int PickPointsN;
extern float PickPointsX[PICK_POINTS_MAX], PickPointsY[PICK_POINTS_MAX],
    PickPointsZ[PICK_POINTS_MAX];

// Set by the interrupt handler, cleared by whoever reacts to it; long loops poll it.
extern volatile std::sig_atomic_t sig_intr;

extern char HEADER[HEADER_SIZE];              // title line of the last grid file read
extern char TEXTS[TEXTS_MAX][TEXT_LINE_SIZE]; // per stored step of that file
extern int Ntext;                             // entries of TEXTS in use

#endif
