/*
 * Turns an exception into a report for the error report window and acts on the user's answer.
 * DescribeError builds the report; Report shows it, skipping any SilentAbort, and turns an Abort
 * answer into a thrown SilentAbort. ReportError and ReportDBError pass through to Report, and
 * AbortedOnReport catches that SilentAbort and returns true instead.
 */
#include "store/db/ErrorReport.h"

#include "store/db/Database.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace trevanix {

namespace {

// The class name of an error without its namespaces ("EDatabaseError", "bad_alloc").
QString ClassName(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, so std::free releases it; a nonzero status falls
  // back to the mangled name.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
  const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
  // For example, "trevanix::EDatabaseError" has its last "::" at 8, and mid(10) gives
  // "EDatabaseError"; a name without "::" stays whole.
  return colon < 0 ? name : name.mid(colon + 2);
}

QString MessageOf(const std::exception& error) {
  if (const auto* e = dynamic_cast<const Exception*>(&error)) return e->message();
  return QString::fromUtf8(error.what());
}

void Report(const std::exception& error, const QString& functionName, const QString* dataset) {
  // A SilentAbort already means the user stopped the work, so it is never shown a second time.
  if (dynamic_cast<const SilentAbort*>(&error)) return;
  if (Prompts().errorReport(DescribeError(error, functionName, dataset)) == ReportChoice::Abort) throw SilentAbort();
  // Ignore, or no report window: the caller goes on with its own handling.
}

}  // namespace

TErrorReport DescribeError(const std::exception& error, const QString& functionName, const QString* dataset) {
  TErrorReport r;
  r.FunctionName = functionName;
  r.ClassName = ClassName(error) + (dataset ? QStringLiteral("  (Database)") : QString());
  r.Message = MessageOf(error);
  const auto* db = dynamic_cast<const EDatabaseError*>(&error);
  r.HasDetails = dataset || db;
  if (!r.HasDetails) return r;
  if (db)
    for (const TEngineError& e : db->Entries)
      r.Details << QStringLiteral("Code %1/%2: %3").arg(e.Code).arg(e.NativeCode).arg(e.Message);
  r.Details << (dataset ? QStringLiteral("Dataset: ") + *dataset : QStringLiteral("(No active dataset)"));
  return r;
}

void ReportError(const std::exception& error, const QString& functionName) { Report(error, functionName, nullptr); }

bool AbortedOnReport(const std::exception& error, const QString& functionName) {
  try {
    ReportError(error, functionName);
    return false;
  } catch (const SilentAbort&) {
    return true;
  }
}

void ReportDBError(const std::exception& error, const QSqlQuery* dataset, const QString& functionName) {
  if (!dataset) return Report(error, functionName, nullptr);
  const QString description = DescribeDataset(*dataset);
  Report(error, functionName, &description);
}

}  // namespace trevanix
