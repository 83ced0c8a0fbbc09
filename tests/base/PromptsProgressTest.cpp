/*
 * Drives the progress runner through a scripted display, checking which positions it shows, what
 * caption it builds, and how a cancel ends the work. It also checks the process-wide wait-cursor
 * counter and its hook, and a scripted prompts object that answers questions in turn, with a
 * non-interactive one that refuses them.
 */
#include "base/Errors.h"
#include "base/Progress.h"
#include "base/UserPrompts.h"

#include <gtest/gtest.h>

using namespace trevanix;

namespace {

TEST(Progress, BarMovesOnlyByMoreThanOnePercentOrBackwards) {
  ScriptedProgress p;
  RunWithProgress(p, "Importing", "file.shp", 1000, "", [](ProgressStep& step) {
    // A position is shown only when it moves more than 10 past the last one shown: 11 after 0,
    // then 22; 30 is only 8 past 22.
    for (int i = 1; i <= 30; ++i) step.report(i);  // 1% of 1000 is 10: shown at 11, 22
    step.report(5);                                // gone back: shown
    step.setInformation("second pass");
  });
  // With an empty last argument the caption is "Progress" alone; "Backup" below makes it "Progress
  // - Backup".
  EXPECT_EQ(p.caption, QStringLiteral("Progress"));
  EXPECT_EQ(p.task, QStringLiteral("Importing"));
  EXPECT_EQ(p.positions, (std::vector<int64_t>{11, 22, 5, 1000}));  // ends with a full bar
  EXPECT_EQ(p.informations, QStringList({"file.shp", "second pass"}));
  EXPECT_TRUE(p.ended);
  EXPECT_TRUE(p.completed);
}

TEST(Progress, AbortStopsTheWorkSilentlyAtTheNextReport) {
  ScriptedProgress p;
  p.cancelAfterChecks = 3;
  int reached = 0;
  // After three checks the fourth report, at i = 3, throws SilentAbort, so reached stops at 2 and
  // the bar is never completed.
  EXPECT_THROW(RunWithProgress(p, "Backup", "", 100, "Backup",
                               [&](ProgressStep& step) {
                                 for (int i = 0; i < 100; ++i) {
                                   step.report(i);
                                   reached = i;
                                 }
                               }),
               SilentAbort);
  EXPECT_EQ(p.caption, QStringLiteral("Progress - Backup"));
  EXPECT_EQ(reached, 2);
  EXPECT_TRUE(p.ended);
  EXPECT_FALSE(p.completed);
}

TEST(WaitCursor, CounterNeverBelowZeroAndHookOnEdges) {
  std::vector<bool> edges;
  // The hook fires only when the count moves between 0 and 1: Begin gives true, the nested cursor
  // none, the last EndWait false, the extra EndWait none, two Begins one true, and ResetWait from
  // 2 one false.
  SetWaitCursorHook([&](bool busy) { edges.push_back(busy); });
  ResetWait();
  BeginWait();
  {
    WaitCursor nested;
    EXPECT_EQ(WaitCount(), 2);
  }
  EndWait();
  EndWait();  // one too many: stays at 0
  EXPECT_EQ(WaitCount(), 0);
  BeginWait();
  BeginWait();
  ResetWait();
  EXPECT_EQ(WaitCount(), 0);
  EXPECT_EQ(edges, (std::vector<bool>{true, false, true, false}));
  // Cleared so the lambda, which refers to this test's local vector, is not called after the test
  // returns.
  SetWaitCursorHook({});
}

TEST(Prompts, ScriptedAnswersAndUnscriptedQuestions) {
  ScriptedPrompts script;
  // Replies are used up in order by questions. information takes no reply and is only recorded, so
  // the fifth question finds none left and throws, yet it is still counted among the questions.
  script.reply(true).reply(Answer::Cancel).reply(QString("Paddocks")).reply(ScriptedPrompts::Cancelled{});
  ScopedPrompts scope(script);
  Prompts().information("Shape File Import complete.");
  EXPECT_TRUE(Prompts().confirm("Save changes?"));
  EXPECT_EQ(Prompts().confirmCancel("Save changes?"), Answer::Cancel);
  EXPECT_EQ(Prompts().inputText("Layer", "Layer name", ""), QString("Paddocks"));
  EXPECT_EQ(Prompts().chooseFile("Open", "*.shp", "", false), std::nullopt);
  EXPECT_THROW(Prompts().confirm("One more?"), EMapError);
  EXPECT_EQ(script.messages, QStringList{"Shape File Import complete."});
  EXPECT_EQ(script.questions.size(), 5);
}

TEST(Prompts, NonInteractiveRefusesQuestions) {
  NonInteractivePrompts batch;
  try {
    batch.confirm("Overwrite?");
    FAIL();
  } catch (const EMapError& e) {
    EXPECT_TRUE(e.message().contains("Overwrite?"));
  }
}

}  // namespace
