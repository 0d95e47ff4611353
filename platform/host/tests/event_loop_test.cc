#include "platform/host/event_loop.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>
#include <vector>

namespace talvex::host {
namespace {

using std::chrono::milliseconds;

TEST(EventLoop, TicksOnlyWhileTheTimerIsEnabled) {
  EventLoop loop;
  int ticks = 0;
  loop.SetTimer(milliseconds(5), [&] {
    if (++ticks == 3) {
      loop.EnableTimer(false);
      loop.Quit();
    }
  });
  EXPECT_FALSE(loop.TimerEnabled());
  loop.EnableTimer(true);
  loop.Run();
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(loop.TimerEnabled());
}

TEST(EventLoop, StopSignalsReachTheHandlerOnTheLoopThread) {
  EventLoop loop;
  std::vector<int> received;
  const std::thread::id loop_thread = std::this_thread::get_id();
  loop.OnStopSignal([&](int signal) {
    EXPECT_EQ(std::this_thread::get_id(), loop_thread);
    received.push_back(signal);
    if (signal == SIGTERM) loop.Quit();
  });
  // Sent from a thread started after the loop: it inherits the blocked mask, so the signals
  // wait for the loop instead of ending the process.
  std::thread([] {
    kill(getpid(), SIGINT);
    kill(getpid(), SIGTERM);
  }).join();
  loop.Run();
  EXPECT_EQ(received, (std::vector<int>{SIGINT, SIGTERM}));
}

TEST(EventLoop, AStopSignalWithoutAHandlerEndsTheLoop) {
  EventLoop loop;
  raise(SIGTERM);
  loop.Run();  // returns
}

// A program that a shell without job control starts in the background has SIGINT ignored:
// the loop still hears it, and leaves the disposition as it found it.
TEST(EventLoop, HearsAStopSignalIgnoredBeforeItAndRestoresTheIgnoring) {
  signal(SIGINT, SIG_IGN);
  {
    EventLoop loop;
    raise(SIGINT);
    loop.Run();  // returns
  }
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  signal(SIGINT, SIG_DFL);
}

TEST(EventLoop, QuitFromAnotherThreadEndsRun) {
  EventLoop loop;
  loop.SetTimer(milliseconds(1000), [] { ADD_FAILURE() << "ticked"; });
  std::thread quitter([&] { loop.Quit(); });
  loop.Run();
  quitter.join();
}

TEST(EventLoop, PostedTasksRunOnTheLoopThreadInOrderBeforeAQuit) {
  EventLoop loop;
  const std::thread::id loop_thread = std::this_thread::get_id();
  std::vector<int> ran;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      loop.Post([&, i] {
        EXPECT_EQ(std::this_thread::get_id(), loop_thread);
        ran.push_back(i);
      });
    }
    loop.Quit();
  });
  loop.Run();
  poster.join();
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
}

TEST(EventLoop, APostedTaskMayQuitTheLoop) {
  EventLoop loop;
  bool ran = false;
  std::thread poster([&] {
    loop.Post([&] {
      ran = true;
      loop.Quit();
    });
  });
  loop.Run();  // returns
  poster.join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace talvex::host
