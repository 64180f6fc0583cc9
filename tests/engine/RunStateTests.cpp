#include <gtest/gtest.h>
#include "engine/RunState.h"

using tg::RunState;

// Each case takes the audio thread's snapshot, lets the message thread act, then lets the
// audio thread finish its step: the message thread's act must stand.
TEST (RunState, AStartAfterTheSnapshotIsNeitherMovedOnNorEnded)
{
    RunState<double> run;
    run.start (1.0);
    const auto step = run.read();
    run.start (5.0);
    EXPECT_FALSE (run.advance (step, 1.5));
    EXPECT_FALSE (run.finish (step));
    EXPECT_TRUE (run.isRunning());
    EXPECT_EQ (run.getPosition(), 5.0);
}

TEST (RunState, AStopAfterTheSnapshotStands)
{
    RunState<double> run;
    run.start (1.0);
    const auto step = run.read();
    run.stop();
    EXPECT_TRUE (run.advance (step, 1.5)); // where a stopped run stands does not matter
    EXPECT_FALSE (run.finish (step));
    EXPECT_FALSE (run.isRunning());
}

TEST (RunState, AnAudioStartLosesToAStartOrStopAfterItsSnapshot)
{
    {
        RunState<double> run;
        const auto step = run.read();
        run.stop();
        EXPECT_FALSE (run.startFrom (step, 3.0));
        EXPECT_FALSE (run.isRunning());
    }
    {
        RunState<double> run;
        const auto step = run.read();
        run.start (1.0);
        EXPECT_FALSE (run.startFrom (step, 3.0));
        EXPECT_TRUE (run.isRunning());
        EXPECT_EQ (run.getPosition(), 1.0);
    }
    {
        RunState<double> run;
        const auto step = run.read();
        EXPECT_TRUE (run.startFrom (step, 3.0));
        EXPECT_TRUE (run.isRunning());
        EXPECT_EQ (run.getPosition(), 3.0);
    }
}

TEST (RunState, AStepWithNothingInBetweenMovesOnAndEnds)
{
    RunState<std::uint64_t> run;
    run.start (0);
    auto step = run.read();
    EXPECT_TRUE (step.running());
    EXPECT_TRUE (run.advance (step, 512));
    step = run.read();
    EXPECT_EQ (step.position, 512u);
    EXPECT_TRUE (run.finish (step));
    EXPECT_FALSE (run.isRunning());
    EXPECT_EQ (run.getPosition(), 512u);

    // A restart at the very position a step read is told apart by the change count.
    run.start (0);
    const auto old = run.read();
    run.start (0);
    EXPECT_FALSE (run.finish (old));
    EXPECT_TRUE (run.isRunning());
}
