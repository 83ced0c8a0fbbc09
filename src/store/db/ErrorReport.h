#pragma once
// Reports an error that long data work did not expect (backup, restore, filling tables) in the
// error report window: the routine, the error's class and message and, for errors of the
// database engine, its codes and the dataset involved. The user chooses to abort the work or
// to ignore the error and let the caller go on with its own handling.

#include "base/UserPrompts.h"

#include <exception>

class QSqlQuery;

namespace trevanix {

// The report of an error; dataset, when given, is the text naming the dataset involved.
TErrorReport DescribeError(const std::exception& error, const QString& functionName, const QString* dataset = nullptr);

// Nothing for a silent abort. Otherwise shows the report; Abort ends the caller's work with a
// silent abort (SilentAbort is raised); Ignore, or prompts without a report window, return.
void ReportError(const std::exception& error, const QString& functionName);
void ReportDBError(const std::exception& error, const QSqlQuery* dataset, const QString& functionName);
// ReportError for work that ends with a result instead of an exception: true when the user
// chose Abort (the work then ends without a further message).
bool AbortedOnReport(const std::exception& error, const QString& functionName);

}  // namespace trevanix
