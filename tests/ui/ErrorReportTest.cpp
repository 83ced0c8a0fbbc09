// The error report: what it says of real database engine errors and of plain errors, the
// window's buttons and details, and what Abort and Ignore do to the work that failed.
#include "../TempMappingDatabase.h"
#include "base/UserPrompts.h"
#include "store/db/ErrorReport.h"
#include "store/db/Statement.h"
#include "ui/ErrorReportDialog.h"
#include "ui/QtPrompts.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace trevanix {
namespace {

// A UNIQUE constraint broken for real, on SQLite's own interface and through Qt's driver.
TEST(ErrorReport, DatabaseEngineErrorsCarryTheirCodesIntoTheDetails) {
  // The temporary mapping database gives ExecSQL a connection to work on.
  test::TempMappingDatabase db;
  ExecSQL(QStringLiteral("CREATE TABLE Tags (Name TEXT UNIQUE)"));
  ExecSQL(QStringLiteral("INSERT INTO Tags VALUES ('gate')"));
  try {
    // The second 'gate' breaks the UNIQUE constraint, so ExecSQL throws and the catch below
    // describes the error.
    ExecSQL(QStringLiteral("INSERT INTO Tags VALUES ('gate')"));
    FAIL() << "the duplicate was stored";
  } catch (const EDatabaseError& e) {
    // Details hold the engine's codes and message first. The second line stands for the dataset,
    // which is absent here.
    const TErrorReport r = DescribeError(e, QStringLiteral("Saving current data settings"));
    EXPECT_EQ(r.FunctionName, "Saving current data settings");
    EXPECT_EQ(r.ClassName, "EDatabaseError");
    EXPECT_TRUE(r.Message.contains("UNIQUE constraint failed: Tags.Name")) << r.Message.toStdString();
    EXPECT_TRUE(r.HasDetails);
    ASSERT_EQ(r.Details.size(), 2);
    EXPECT_EQ(r.Details[0], "Code 19/2067: UNIQUE constraint failed: Tags.Name");  // SQLITE_CONSTRAINT_UNIQUE
    EXPECT_EQ(r.Details[1], "(No active dataset)");
  }

  // A raw in-memory handle sends the error through SQLite's own interface instead of Qt's driver.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  try {
    ExecSqlite(raw, "CREATE TABLE t (a INTEGER NOT NULL); INSERT INTO t VALUES (NULL)");
    // ADD_FAILURE lets the test go on, where FAIL would return and skip the sqlite3_close below.
    ADD_FAILURE() << "the null was stored";
  } catch (const EDatabaseError& e) {
    QSqlQuery dataset(Connection(dbnames::MappingLocal));
    dataset.prepare(QStringLiteral("SELECT Name FROM Tags"));
    const QString described = DescribeDataset(dataset);
    // When a dataset description is passed, the second detail becomes "Dataset: " plus that text,
    // and the class name gains "  (Database)".
    const TErrorReport r = DescribeError(e, QStringLiteral("FillMDBFromXMLFile()"), &described);
    EXPECT_EQ(r.ClassName, "EDatabaseError  (Database)");
    ASSERT_EQ(r.Details.size(), 2);
    EXPECT_EQ(r.Details[0], "Code 19/1299: NOT NULL constraint failed: t.a");  // SQLITE_CONSTRAINT_NOTNULL
    EXPECT_EQ(r.Details[1], "Dataset: " + described);
  }
  sqlite3_close(raw);

  // An error that is not from the database carries no details, so the window would offer none.
  const TErrorReport plain = DescribeError(EMapError(QStringLiteral("The layer is locked")), QStringLiteral("Move()"));
  EXPECT_EQ(plain.ClassName, "EMapError");
  EXPECT_FALSE(plain.HasDetails);
  EXPECT_TRUE(plain.Details.isEmpty());
}

TEST(ErrorReport, AbortEndsTheWorkSilentlyIgnoreLetsItGoOn) {
  const EDatabaseError failure(QStringLiteral("disk I/O error"), {{10, 266, QStringLiteral("disk I/O error")}});
  ScriptedPrompts prompts;
  ScopedPrompts scope(prompts);
  // A true reply is taken as Abort, and ReportError then throws SilentAbort. A false reply is
  // Ignore, and the call returns.
  prompts.reply(true);
  EXPECT_THROW(ReportError(failure, QStringLiteral("CreateBlankMDB()")), SilentAbort);
  prompts.reply(false);
  EXPECT_NO_THROW(ReportError(failure, QStringLiteral("CreateBlankMDB()")));
  EXPECT_FALSE(AbortedOnReport(failure, QStringLiteral("CreateBlankMDB()")));  // no window: the caller reports
  ReportError(SilentAbort(), QStringLiteral("CreateBlankMDB()"));              // never shown
  // There are three reports: the two ReportError calls and the one from AbortedOnReport.
  // SilentAbort adds none.
  ASSERT_EQ(prompts.reports.size(), 3u);
  EXPECT_EQ(prompts.reports[0].Details.value(0), "Code 10/266: disk I/O error");

  // A command: the program's own errors in the standard box, engine errors in the report
  // under the command's name.
  prompts.reply(false);
  // RunCommand returns false when the work throws. The engine error is reported under the
  // command's name.
  EXPECT_FALSE(ui::RunCommand([&] { throw failure; }, QStringLiteral("Save Map")));
  EXPECT_EQ(prompts.reports.back().FunctionName, "Save Map");
  // The program's own error goes to the plain message list, so the report count stays at four.
  EXPECT_FALSE(ui::RunCommand([] { throw EMapError(QStringLiteral("Please choose a layer first...")); }));
  EXPECT_EQ(prompts.reports.size(), 4u);
  EXPECT_EQ(prompts.messages.back(), "Please choose a layer first...");
}

TEST(ErrorReport, TheWindow) {
  TErrorReport r;
  r.FunctionName = QStringLiteral("DoXMLZIPBackupVerify()");
  r.ClassName = QStringLiteral("EDatabaseError");
  r.Message = QStringLiteral("database is locked");
  r.HasDetails = true;
  r.Details = QStringList{QStringLiteral("Code 5/5: database is locked"), QStringLiteral("(No active dataset)")};
  {
    ui::ErrorTrapForm form(r);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Error Trap...");
    EXPECT_TRUE(form.DetailsButton->isVisible());
    // The form opens at the short height. Each click on Details switches between the two heights.
    EXPECT_EQ(form.height(), ui::ErrorTrapForm::kShortHeight);
    form.DetailsButton->click();
    EXPECT_EQ(form.height(), ui::ErrorTrapForm::kTallHeight);
    EXPECT_EQ(form.DetailsButton->text(), "No Details <<");
    EXPECT_TRUE(form.DetailsMemo->isVisible());
    EXPECT_TRUE(form.DetailsMemo->toPlainText().contains("Code 5/5: database is locked"));
    form.DetailsButton->click();
    form.DetailsButton->click();
    form.DetailsButton->click();
    // Four clicks in all bring the form back to the short height and the "Details >>" text.
    EXPECT_EQ(form.height(), ui::ErrorTrapForm::kShortHeight);
    EXPECT_EQ(form.DetailsButton->text(), "Details >>");
    QTest::keyClick(&form, Qt::Key_Return);  // Enter chooses Abort
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.choice(), ReportChoice::Abort);
  }
  {
    ui::ErrorTrapForm form(r);
    form.show();
    form.IgnoreButton->click();
    EXPECT_EQ(form.choice(), ReportChoice::Ignore);
  }
  {
    // A copy without details hides the Details button.
    TErrorReport plainReport = r;
    plainReport.HasDetails = false;
    ui::ErrorTrapForm plain(plainReport);
    plain.show();
    EXPECT_FALSE(plain.DetailsButton->isVisible());
  }

  // Through the program's prompts: the window comes up and its answer comes back.
  ui::QtPrompts prompts;
  // The timer fires while errorReport waits on the modal form. It clicks Ignore on that form, so
  // the call returns Ignore.
  QTimer::singleShot(100, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<ui::ErrorTrapForm*>(w); form && form->isModal() && form->isVisible())
        form->IgnoreButton->click();
  });
  EXPECT_EQ(prompts.errorReport(r), ReportChoice::Ignore);
}

}  // namespace
}  // namespace trevanix
